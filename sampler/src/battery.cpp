#include "battery.h"

#include <charconv>
#include <string>

#include "command_runner.h"
#include "pattern.h"
#include "saturating.h"

namespace sampler {

using platform::Battery;
using platform::BatteryState;

int32_t read_battery(const std::vector<platform::BatteryEntry>& entries, SensorSample& s) {
  const Battery* battery = nullptr;
  for (const auto& entry : entries) {
    if ((battery = std::get_if<Battery>(&entry))) break;
  }
  s.BatteryIsCharging = false;
  s.IsOnBattery = false;
  s.BatteryMins = std::nullopt;
  s.BatteryVoltage = s.BatteryPercent = 0;
  s.BatteryCycles = s.BatteryCurrentCapacity = s.BatteryFullCapacity = s.BatteryDesignCapacity = 0;
  if (!battery) return 0;

  const bool discharging = battery->state == BatteryState::Discharging;
  s.BatteryIsCharging = battery->state == BatteryState::Charging;
  s.IsOnBattery = discharging;
  const float v = battery->voltage;
  s.BatteryVoltage = to_i32_saturating(v * 1000.0f);
  s.BatteryPercent = to_i32_saturating(battery->state_of_charge * 100.0f);
  s.BatteryCycles = battery->cycle_count.value_or(0);

  int32_t current = 0;
  if (v > 0.0f) {
    s.BatteryCurrentCapacity = to_u32_saturating(battery->energy / 3600.0f * 1000.0f / v);
    s.BatteryFullCapacity = to_u32_saturating(battery->energy_full / 3600.0f * 1000.0f / v);
    s.BatteryDesignCapacity =
        to_u32_saturating(battery->energy_full_design / 3600.0f * 1000.0f / v);
    current = to_i32_saturating(battery->energy_rate * 1000.0f / v);
    // Two's complement negation: the lowest value stays as it is.
    if (discharging) current = static_cast<int32_t>(0u - static_cast<uint32_t>(current));
  }

  if (discharging && battery->time_to_empty) {
    const int32_t minutes = to_i32_saturating(*battery->time_to_empty / 60.0f);
    if (minutes < 65535) s.BatteryMins = minutes;
  }
  return current;
}

std::string battery_data_pattern(std::string_view key) {
  // A dictionary, then the shortest run of characters up to the key on the same stretch of
  // text (one that a line feed or invalid UTF-8 does not interrupt). When that fails, every
  // later dictionary of the same stretch fails too, since its key would also follow the first
  // one: the second branch runs to the end of the stretch and (*SKIP) resumes the search
  // there. Trying each of them in turn instead took time quadratic in the stretch's length.
  std::string pattern = "\"BatteryData\" = \\{(?:[^\n]*?\"";
  pattern += key;
  pattern += "\"=([0-9]+)|[^\n]*+(*SKIP)(*FAIL))";
  return pattern;
}

std::optional<uint32_t> battery_data_capacity(std::string_view text, std::string_view key) {
  const auto compiled = Pattern::compile(battery_data_pattern(key));
  if (!compiled) return std::nullopt;
  const auto groups = compiled->first_match(text);
  if (!groups || groups->size() < 2) return std::nullopt;
  const std::string_view digits = (*groups)[1];
  uint32_t n = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return n;
}

void apply_capacity_fallback(std::string_view listing, SensorSample& s) {
  const auto full = battery_data_capacity(listing, "FullChargeCapacity");
  const auto remaining = battery_data_capacity(listing, "RemainingCapacity");
  if (s.BatteryFullCapacity == 0 && full) s.BatteryFullCapacity = *full;
  if (s.BatteryCurrentCapacity == 0 && remaining) s.BatteryCurrentCapacity = *remaining;
}

void battery_capacity_fallback(const ToolPaths& tools, SensorSample& s) {
  auto listing = run_command(tools.shell, {"-c", tools.battery_command}, {.search_path = true});
  if (listing.ok()) apply_capacity_fallback(listing.value(), s);
}

}  // namespace sampler
