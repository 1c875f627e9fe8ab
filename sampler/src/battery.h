// The battery fields of a sensor sample: from the battery reader, with the full and
// remaining capacities filled from the battery registry listing when the reader gave 0.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "environment.h"
#include "platform/battery_reader.h"
#include "records.h"

namespace sampler {

// Fills the battery fields from the first battery of `entries` (errors skipped) and
// returns the battery current in mA, negative while discharging; 0 without a battery.
int32_t read_battery(const std::vector<platform::BatteryEntry>& entries, SensorSample& sample);

// The number after "KEY"= inside the BatteryData dictionary on its line.
std::optional<uint32_t> battery_data_capacity(std::string_view text, std::string_view key);
// The pattern it searches with (the key unescaped); its group 1 is the number. Its work is
// linear in the text's length.
std::string battery_data_pattern(std::string_view key);

// Replaces a zero full or remaining capacity with the listing's figure, when it has one.
void apply_capacity_fallback(std::string_view listing, SensorSample& sample);

// Runs the battery registry listing; does nothing when it cannot be run.
void battery_capacity_fallback(const ToolPaths& tools, SensorSample& sample);

}  // namespace sampler
