// SensorKeyReader: reads power and temperature keys of the System Management Controller
// through its user client. `connect` opens the client; each key read is two struct-method
// calls (key information, then the value); composites read fixed key lists in order and
// stop at the first error. This module reports errors and never ends the process.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <variant>

#include "four_cc.h"
#include "platform/processor_counts.h"
#include "platform/smc_service.h"
#include "result.h"
#include "smc_error.h"
#include "smc_value.h"

namespace sampler {

namespace key_type {
inline constexpr uint32_t CpuCorePower = four_cc("PCPC");
inline constexpr uint32_t CpuDramPower = four_cc("PCPD");
inline constexpr uint32_t CpuGfxPower = four_cc("PCPG");
inline constexpr uint32_t CpuRailPower = four_cc("PC0R");
inline constexpr uint32_t CpuTotalPower = four_cc("PCPT");
inline constexpr uint32_t GpuRailPower = four_cc("PG0R");
inline constexpr uint32_t CpuProximityTemperature = four_cc("TC0P");
inline constexpr uint32_t CpuDieTemperature = four_cc("TC0F");
inline constexpr uint32_t CpuGfxTemperature = four_cc("TCGC");
inline constexpr uint32_t CpuSystemAgentTemperature = four_cc("TCSA");
inline constexpr uint32_t GpuProximityTemperature = four_cc("TG0P");
inline constexpr uint32_t GpuDieTemperature = four_cc("TGDD");

// "TC" + the character 0x30 + n (wrapping at 256) + "C": core 1 is TC1C, core 10 TC:C.
constexpr uint32_t CpuCoreTemperature(uint8_t n) {
  return four_cc('T', 'C', static_cast<char>(static_cast<uint8_t>(0x30 + n)), 'C');
}
}  // namespace key_type

struct CpuPowerReadings {
  float core, dram, gfx, rail, total;
};
struct CpuTemperatureReadings {
  float proximity, die, graphics, system_agent;
};
struct GpuTemperatureReadings {
  float proximity, die;
};

// One open user-client connection; closing it is its destructor's job.
class SMCConnection {
 public:
  SMCConnection(platform::SmcService& service, platform::io_connect_t handle)
      : service_(&service), handle_(handle) {}
  SMCConnection(SMCConnection&& other) noexcept
      : service_(std::exchange(other.service_, nullptr)), handle_(other.handle_) {}
  SMCConnection& operator=(SMCConnection&&) = delete;
  SMCConnection(const SMCConnection&) = delete;
  ~SMCConnection() {
    if (service_) service_->service_close(handle_);
  }

  platform::SmcService& service() const { return *service_; }
  platform::io_connect_t handle() const { return handle_; }

 private:
  platform::SmcService* service_;
  platform::io_connect_t handle_;
};

Result<DataValue, InternalError> _smc_read_key(const SMCConnection& connection, uint32_t key);

// A float reading of a sensor key; an unknown key reads 0.0.
Result<float, InternalError> read_value(const SMCConnection& connection, uint32_t key);

// Core count for the per-core iterator: `physical` when present, else `online`,
// clamped to 1..255.
uint8_t core_count(std::optional<int32_t> physical, long online);

// Walks the per-core temperature keys TC1C..; borrows the connection.
class CpuIter {
 public:
  CpuIter(const SMCConnection& connection, uint8_t count)
      : connection_(&connection), count_(count) {}

  struct End {};
  // End of the sequence, a reading, or an error (after which the same core is read again).
  std::variant<End, float, Error> next();

  uint8_t count() const { return count_; }

 private:
  const SMCConnection* connection_;
  uint8_t position_ = 0;
  uint8_t count_;
};

class Smc {
 public:
  static Result<Smc, Error> connect(platform::SmcService& service);

  Result<CpuPowerReadings, Error> cpu_power() const;
  Result<float, Error> gpu_power() const;
  Result<CpuTemperatureReadings, Error> cpu_temperature() const;
  Result<GpuTemperatureReadings, Error> gpu_temperature() const;
  CpuIter cpu_core_temps(const platform::ProcessorCounts& counts = {}) const;

  const SMCConnection& connection() const { return connection_; }

 private:
  explicit Smc(SMCConnection connection) : connection_(std::move(connection)) {}

  SMCConnection connection_;
};

}  // namespace sampler
