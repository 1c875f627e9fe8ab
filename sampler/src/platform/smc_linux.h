// The SMC service on Linux. It answers the sensor keys it can back, as "flt " values:
//   TC0P, TC0F      CPU package temperature (coretemp "Package id 0"; k10temp Tctl/Tdie)
//   TC1C, TC2C, ... per-core temperatures (coretemp "Core N", in package and core order)
//   TGDD            GPU temperature (amdgpu, radeon or nouveau hwmon)
//   PCPT, PCPC, PCPG, PCPD  package, core, uncore (integrated graphics) and DRAM power,
//                   from the powercap energy counters
// and "key not found" for every other key. Energy counters give power only over an
// interval: the counters are read when the connection opens and again at the first power
// read, at least kPowerWindow later.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "platform/smc_service.h"

namespace sampler::platform {

class LinuxSmcService : public SmcService {
 public:
  static constexpr std::chrono::milliseconds kPowerWindow{10};

  struct Clock {
    std::function<std::chrono::steady_clock::time_point()> now;
    std::function<void(std::chrono::steady_clock::duration)> sleep;
  };
  static Clock steady_clock();

  explicit LinuxSmcService(std::filesystem::path root = "/", Clock clock = steady_clock());

  io_service_t get_matching_service(mach_port_t main_port, MatchingDictionary matching) override;
  kern_return_t service_open(io_service_t service, mach_port_t owning_task, uint32_t type,
                             io_connect_t* connection) override;
  kern_return_t object_release(io_object_t object) override;
  kern_return_t call_struct_method(io_connect_t connection, uint32_t selector, const void* input,
                                   size_t input_size, void* output, size_t* output_size) override;
  kern_return_t service_close(io_connect_t connection) override;

 private:
  struct EnergyZone {
    std::filesystem::path energy_file;
    double range_uj = 0;  // the counter wraps here; 0 when unknown
    double start_uj = 0;
  };
  struct Session {
    std::map<uint32_t, std::filesystem::path> temperatures;
    std::map<uint32_t, std::vector<EnergyZone>> power_zones;
    std::chrono::steady_clock::time_point opened;
    std::optional<std::map<uint32_t, float>> powers;  // watts, once measured
  };

  Session discover() const;
  std::optional<float> read_sensor(Session& session, uint32_t key);
  void measure_power(Session& session);

  std::filesystem::path root_;
  Clock clock_;
  std::map<io_connect_t, Session> sessions_;
  io_connect_t next_connection_ = 1;
};

}  // namespace sampler::platform
