// A scriptable SMC service for tests: a table of keys with their data type and bytes,
// per-call faults, and a log of every struct-method call and lifecycle call.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/smc_service.h"

namespace sampler::platform {

class FakeSmcService : public SmcService {
 public:
  struct Key {
    uint32_t data_type = 0;
    std::vector<uint8_t> bytes;
    std::optional<uint32_t>
        announced_size;  // data size in the key information, if not bytes.size()
  };
  // A struct-method call for `key` with `command` returns `code` (and `result` in the
  // record). `remaining` counts the calls it still applies to; empty means every call.
  struct Fault {
    Fault(uint32_t key, uint8_t command, kern_return_t code, uint8_t result = 0,
          std::optional<int> remaining = std::nullopt)
        : key(key), command(command), code(code), result(result), remaining(remaining) {}
    uint32_t key;
    uint8_t command;
    kern_return_t code;
    uint8_t result;
    std::optional<int> remaining;
  };
  struct Call {
    uint32_t key;
    uint8_t command;
    uint32_t data_size;  // as sent in the input record
    uint32_t data_type;  // as sent in the input record
  };

  void set_key(uint32_t key, uint32_t data_type, std::vector<uint8_t> bytes);
  void set_float(uint32_t key, float value);  // "flt " little-endian, as sensors report
  Key& key(uint32_t key) { return keys_[key]; }
  void add_fault(Fault fault) { faults_.push_back(fault); }
  void set_service_missing(bool missing) { service_missing_ = missing; }
  void set_open_result(kern_return_t rc) { open_result_ = rc; }

  const std::vector<Call>& calls() const { return calls_; }
  // "match", "open", "release", "close" in the order they happened.
  const std::vector<std::string>& lifecycle() const { return lifecycle_; }
  std::vector<uint32_t> keys_called() const;

  // Loads a table from text, one entry a line (# starts a comment):
  //   float KEY VALUE | raw KEY TYPE HEXBYTES | fault KEY COMMAND CODE [RESULT] | missing
  // TYPE is written with '.' for blanks ("flt."), CODE and RESULT are numbers (0x.. allowed).
  // Throws std::runtime_error on a malformed line.
  void load(const std::string& text);

  io_service_t get_matching_service(mach_port_t main_port, MatchingDictionary matching) override;
  kern_return_t service_open(io_service_t service, mach_port_t owning_task, uint32_t type,
                             io_connect_t* connection) override;
  kern_return_t object_release(io_object_t object) override;
  kern_return_t call_struct_method(io_connect_t connection, uint32_t selector, const void* input,
                                   size_t input_size, void* output, size_t* output_size) override;
  kern_return_t service_close(io_connect_t connection) override;

 private:
  static constexpr io_service_t kService = 0x5;
  static constexpr io_connect_t kConnection = 0x7;

  std::map<uint32_t, Key> keys_;
  std::vector<Fault> faults_;
  std::vector<Call> calls_;
  std::vector<std::string> lifecycle_;
  bool service_missing_ = false;
  kern_return_t open_result_ = kIOReturnSuccess;
  bool open_ = false;
};

}  // namespace sampler::platform
