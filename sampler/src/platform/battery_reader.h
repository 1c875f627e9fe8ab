// Battery reader over <root>/sys/class/power_supply: every supply of type "Battery" in
// the system scope (device batteries such as a mouse's are left out), in name order.
// Units follow the sample's needs: volts, joules, watts, seconds.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace sampler::platform {

enum class BatteryState { Unknown, Charging, Discharging, Empty, Full };

struct Battery {
  BatteryState state = BatteryState::Unknown;
  float voltage = 0.0f;          // V
  float state_of_charge = 0.0f;  // 0..1
  std::optional<uint32_t> cycle_count;
  float energy = 0.0f;                 // J
  float energy_full = 0.0f;            // J
  float energy_full_design = 0.0f;     // J
  float energy_rate = 0.0f;            // W, a magnitude
  std::optional<float> time_to_empty;  // s
};

struct BatteryError {
  std::string message;
};

using BatteryEntry = std::variant<Battery, BatteryError>;

class BatteryManager {
 public:
  explicit BatteryManager(std::filesystem::path root = "/") : root_(std::move(root)) {}

  // Empty when the folder cannot be listed: a machine without batteries.
  std::vector<BatteryEntry> batteries() const;

 private:
  std::filesystem::path root_;
};

// One supply folder read as a battery.
BatteryEntry read_battery_folder(const std::filesystem::path& folder);

}  // namespace sampler::platform
