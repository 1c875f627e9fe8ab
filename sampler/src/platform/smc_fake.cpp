/*
 * Imitates the SMC driver interface in memory, so that code using it can run without the hardware.
 * Tests fill a key table and a fault list, directly or from text, and the service then answers
 * through the same match, open, call and close steps. Struct calls are accepted only between a
 * successful open and a close. What was called is logged for the test to inspect.
 */
#include "platform/smc_fake.h"

#include <cstring>
#include <sstream>
#include <stdexcept>

#include "four_cc.h"
#include "smc_key_record.h"

namespace sampler::platform {
namespace {

uint32_t parse_code(const std::string& word) {
  if (word.size() != 4) throw std::runtime_error("smc table: four characters expected: " + word);
  std::string text = word;
  // Words are split at blanks, so a code containing one is written with a dot: "flt." stands for
  // "flt ".
  for (char& c : text)
    if (c == '.') c = ' ';
  return four_cc(text[0], text[1], text[2], text[3]);
}

long long parse_number(const std::string& word) {
  size_t used = 0;
  // Base 0 takes the base from the prefix: 0x10 is 16, and 010 is octal 8.
  const long long v = std::stoll(word, &used, 0);
  if (used != word.size()) throw std::runtime_error("smc table: bad number: " + word);
  return v;
}

}  // namespace

void FakeSmcService::set_key(uint32_t key, uint32_t data_type, std::vector<uint8_t> bytes) {
  // Replaces the whole entry, so an announced size set earlier is dropped.
  keys_[key] = Key{data_type, std::move(bytes), std::nullopt};
}

void FakeSmcService::set_float(uint32_t key, float value) {
  std::vector<uint8_t> bytes(4);
  std::memcpy(bytes.data(), &value, 4);
  set_key(key, four_cc("flt "), std::move(bytes));
}

// In call order, with repeated keys kept.
std::vector<uint32_t> FakeSmcService::keys_called() const {
  std::vector<uint32_t> keys;
  for (const Call& c : calls_) keys.push_back(c.key);
  return keys;
}

// Entries add to what is already set, and those before a malformed line stay in place.
void FakeSmcService::load(const std::string& text) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (const auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::string kind;
    if (!(words >> kind)) continue;
    std::string key, a, b, c;
    if (kind == "missing") {
      service_missing_ = true;
    } else if (kind == "float" && words >> key >> a) {
      set_float(parse_code(key), std::stof(a));
    } else if (kind == "raw" && words >> key >> a) {
      std::vector<uint8_t> bytes;
      // The bytes are optional, so a raw key may be empty. "0a1b" gives the two bytes 0x0a and
      // 0x1b.
      if (words >> b) {
        if (b.size() % 2) throw std::runtime_error("smc table: odd hex: " + b);
        for (size_t i = 0; i < b.size(); i += 2)
          bytes.push_back(static_cast<uint8_t>(std::stoul(b.substr(i, 2), nullptr, 16)));
      }
      set_key(parse_code(key), parse_code(a), std::move(bytes));
    } else if (kind == "fault" && words >> key >> a >> b) {
      // `remaining` stays empty, so a fault loaded from text applies to every matching call.
      Fault f{parse_code(key), static_cast<uint8_t>(parse_number(a)),
              static_cast<kern_return_t>(parse_number(b))};
      if (words >> c) f.result = static_cast<uint8_t>(parse_number(c));
      add_fault(f);
    } else {
      throw std::runtime_error("smc table: bad line: " + line);
    }
  }
}

io_service_t FakeSmcService::get_matching_service(mach_port_t, MatchingDictionary matching) {
  // Logged before any check, here and in open and close, so failed attempts appear too.
  lifecycle_.push_back("match");
  if (service_missing_ || matching.class_name != "AppleSMC") return 0;
  return kService;
}

kern_return_t FakeSmcService::service_open(io_service_t service, mach_port_t, uint32_t type,
                                           io_connect_t* connection) {
  lifecycle_.push_back("open");
  if (service != kService || type != 0) return kIOReturnBadArgument;
  // A scripted failure leaves the connection closed, and later struct calls are refused.
  if (open_result_ != kIOReturnSuccess) return open_result_;
  open_ = true;
  *connection = kConnection;
  return kIOReturnSuccess;
}

kern_return_t FakeSmcService::object_release(io_object_t) {
  lifecycle_.push_back("release");
  return kIOReturnSuccess;
}

kern_return_t FakeSmcService::call_struct_method(io_connect_t connection, uint32_t selector,
                                                 const void* input, size_t input_size, void* output,
                                                 size_t* output_size) {
  // Calls refused here are not logged, so calls() holds only those with a valid connection,
  // selector and record size.
  if (!open_ || connection != kConnection || selector != kSmcStructSelector ||
      input_size != sizeof(SmcKeyRecord) || *output_size != sizeof(SmcKeyRecord))
    return kIOReturnBadArgument;
  SmcKeyRecord in;
  std::memcpy(&in, input, sizeof in);
  calls_.push_back({in.key, in.command, in.data_size, in.data_type});

  SmcKeyRecord out{};
  out.key = in.key;
  // Faults are checked before the key table, so they also work for keys that do not exist. The
  // first matching one that is not used up wins; once it is spent, a later one for the same key
  // and command takes over.
  for (Fault& f : faults_) {
    if (f.key != in.key || f.command != in.command) continue;
    if (f.remaining && *f.remaining <= 0) continue;
    if (f.remaining) --*f.remaining;
    out.result = f.result;
    // The record is filled in even when the return code is a failure, so a test can script both
    // independently.
    std::memcpy(output, &out, sizeof out);
    return f.code;
  }
  const auto it = keys_.find(in.key);
  if (it == keys_.end()) {
    // An unknown key is reported inside the record, while the call itself still returns success.
    // Callers have to check both.
    out.result = kSmcResultKeyNotFound;
  } else if (in.command == kSmcCommandReadKeyInfo) {
    // The announced size can differ from the stored bytes, which lets a test present inconsistent
    // key information.
    out.data_size =
        it->second.announced_size.value_or(static_cast<uint32_t>(it->second.bytes.size()));
    out.data_type = it->second.data_type;
  } else if (in.command == kSmcCommandReadValue) {
    // At most 32 bytes are copied, whatever size was announced or requested.
    std::memcpy(out.bytes, it->second.bytes.data(), std::min<size_t>(32, it->second.bytes.size()));
  } else {
    return kIOReturnBadArgument;
  }
  std::memcpy(output, &out, sizeof out);
  return kIOReturnSuccess;
}

kern_return_t FakeSmcService::service_close(io_connect_t connection) {
  lifecycle_.push_back("close");
  // A second close is refused but still logged.
  if (!open_ || connection != kConnection) return kIOReturnBadArgument;
  open_ = false;
  return kIOReturnSuccess;
}

}  // namespace sampler::platform
