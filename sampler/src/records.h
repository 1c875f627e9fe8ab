// The two records the sampler prints: hardware information for "-info" and one sensor
// sample for "-s". Plain values; the JSON writer emits their fields in declaration order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sampler {

struct VolumePurgeable {
  std::string BsdName;
  int64_t PurgeableBytes = 0;
  bool operator==(const VolumePurgeable&) const = default;
};

struct Info {
  std::vector<std::string> MetalFamilies;
  std::optional<std::string> MetalVersion;
  std::vector<::sampler::VolumePurgeable> VolumePurgeable;
  bool operator==(const Info&) const = default;
};

struct SensorSample {
  int32_t CpuUsage = 0;
  int32_t CpuTemp = 0;
  int32_t CpuPower = 0;
  int32_t CpuFreq = 0;
  int32_t CpuFreqMax = 0;
  int32_t GpuUsage = 0;
  int32_t GpuTemp = 0;
  int32_t GpuPower = 0;
  std::optional<int32_t> BatteryMins;
  uint32_t BatteryDesignCapacity = 0;
  uint32_t BatteryFullCapacity = 0;
  uint32_t BatteryCycles = 0;
  bool IsOnBattery = false;
  int32_t BatteryPercent = 0;
  int32_t BatteryRate = 0;
  int32_t BatteryVoltage = 0;
  uint32_t BatteryCurrentCapacity = 0;
  bool BatteryIsCharging = false;
  bool operator==(const SensorSample&) const = default;
};

}  // namespace sampler
