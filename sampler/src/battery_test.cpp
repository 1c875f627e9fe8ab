#include "battery.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "fixture_tree.h"
#include "pattern_code.h"

namespace sampler {
namespace {

using platform::Battery;
using platform::BatteryError;
using platform::BatteryState;

Battery battery(BatteryState state, float volts, float watts) {
  Battery b;
  b.state = state;
  b.voltage = volts;
  b.energy_rate = watts;
  b.state_of_charge = 0.5f;
  b.energy = 12.0f * 3600.0f * 2.0f;       // 2 Ah at 12 V
  b.energy_full = 12.0f * 3600.0f * 4.0f;  // 4 Ah
  b.energy_full_design = 12.0f * 3600.0f * 5.0f;
  b.cycle_count = 17;
  return b;
}

TEST(ReadBattery, Cases) {
  struct Case {
    const char* name;
    Battery b;
    int32_t current;
    int32_t voltage;
    bool on_battery, charging;
  };
  Battery dead = battery(BatteryState::Discharging, 0.0f, 10.0f);
  Battery negative = battery(BatteryState::Charging, -1.0f, 10.0f);
  Battery nan = battery(BatteryState::Full, std::nanf(""), 10.0f);
  const Case cases[] = {
      {"discharging", battery(BatteryState::Discharging, 12.0f, 10.0f), -833, 12000, true, false},
      {"charging", battery(BatteryState::Charging, 12.0f, 10.0f), 833, 12000, false, true},
      {"full", battery(BatteryState::Full, 12.0f, 0.0f), 0, 12000, false, false},
      {"empty", battery(BatteryState::Empty, 12.0f, 1.0f), 83, 12000, false, false},
      {"huge rate", battery(BatteryState::Discharging, 12.0f, 1e30f), -2147483647, 12000, true,
       false},
      {"zero voltage", dead, 0, 0, true, false},
      {"negative voltage", negative, 0, -1000, false, true},
      {"NaN voltage", nan, 0, 0, false, false},
  };
  for (const auto& c : cases) {
    SensorSample s;
    EXPECT_EQ(read_battery({c.b}, s), c.current) << c.name;
    EXPECT_EQ(s.BatteryVoltage, c.voltage) << c.name;
    EXPECT_EQ(s.IsOnBattery, c.on_battery) << c.name;
    EXPECT_EQ(s.BatteryIsCharging, c.charging) << c.name;
    EXPECT_EQ(s.BatteryPercent, 50) << c.name;
    EXPECT_EQ(s.BatteryCycles, 17u) << c.name;
    const bool capacities = c.b.voltage > 0.0f;
    EXPECT_EQ(s.BatteryCurrentCapacity, capacities ? 2000u : 0u) << c.name;
    EXPECT_EQ(s.BatteryFullCapacity, capacities ? 4000u : 0u) << c.name;
    EXPECT_EQ(s.BatteryDesignCapacity, capacities ? 5000u : 0u) << c.name;
  }
}

TEST(ReadBattery, MinutesOnlyWhileDischargingBelow65535) {
  const struct {
    BatteryState state;
    std::optional<float> seconds;
    std::optional<int32_t> minutes;
  } cases[] = {
      {BatteryState::Discharging, 7200.0f, 120},
      {BatteryState::Discharging, 3932100.0f, std::nullopt},  // 65535 minutes
      {BatteryState::Discharging, 3932040.0f, 65534},
      {BatteryState::Discharging, -600.0f, -10},  // a signed comparison: passes
      {BatteryState::Discharging, std::nullopt, std::nullopt},
      {BatteryState::Charging, 7200.0f, std::nullopt},
      {BatteryState::Full, 7200.0f, std::nullopt},
  };
  for (const auto& c : cases) {
    Battery b = battery(c.state, 12.0f, 10.0f);
    b.time_to_empty = c.seconds;
    SensorSample s;
    read_battery({b}, s);
    EXPECT_EQ(s.BatteryMins, c.minutes) << c.seconds.value_or(-1);
  }
}

TEST(ReadBattery, FirstBatteryAfterErrorsAndNoBattery) {
  Battery second = battery(BatteryState::Charging, 10.0f, 1.0f);
  second.cycle_count.reset();
  SensorSample s;
  EXPECT_EQ(read_battery({BatteryError{"x"}, second, battery(BatteryState::Full, 12, 0)}, s), 100);
  EXPECT_EQ(s.BatteryVoltage, 10000);
  EXPECT_EQ(s.BatteryCycles, 0u);

  for (const auto& entries : {std::vector<platform::BatteryEntry>{},
                              std::vector<platform::BatteryEntry>{BatteryError{"x"}}}) {
    SensorSample none;
    none.BatteryMins = 5;
    EXPECT_EQ(read_battery(entries, none), 0);
    EXPECT_EQ(none, SensorSample{});
  }
}

TEST(BatteryDataCapacity, PatternOnFixtureTexts) {
  const struct {
    const char* name;
    std::string text;
    const char* key;
    std::optional<uint32_t> value;
  } cases[] = {
      {"same line", R"(  "BatteryData" = {"Voltage"=12000,"FullChargeCapacity"=5103,"X"=1})",
       "FullChargeCapacity", 5103},
      {"first match wins",
       "\"BatteryData\" = {\"RemainingCapacity\"=7,\"RemainingCapacity\"=8}\n"
       "\"BatteryData\" = {\"RemainingCapacity\"=9}",
       "RemainingCapacity", 7},
      {"following line", "\"BatteryData\" = {\"Voltage\"=1,\n\"FullChargeCapacity\"=5103}",
       "FullChargeCapacity", std::nullopt},
      {"outside the dictionary", R"("FullChargeCapacity"=5103)", "FullChargeCapacity",
       std::nullopt},
      {"blank before equals", R"("BatteryData" = {"FullChargeCapacity" = 5103})",
       "FullChargeCapacity", std::nullopt},
      {"largest value", R"("BatteryData" = {"FullChargeCapacity"=4294967295})",
       "FullChargeCapacity", 4294967295u},
      {"too large", R"("BatteryData" = {"FullChargeCapacity"=4294967296})", "FullChargeCapacity",
       std::nullopt},
      {"CRLF line", "\"BatteryData\" = {\"FullChargeCapacity\"=42}\r\n", "FullChargeCapacity", 42},
      {"key after a later dictionary of the line",
       R"("BatteryData" = {"X"=1} "BatteryData" = {"FullChargeCapacity"=3})", "FullChargeCapacity",
       3},
      {"dictionary of a later line",
       "\"BatteryData\" = {\"X\"=1}\n\"BatteryData\" = {\"FullChargeCapacity\"=4}",
       "FullChargeCapacity", 4},
      {"key without digits, then with",
       R"("BatteryData" = {"FullChargeCapacity"=x,"FullChargeCapacity"=9})", "FullChargeCapacity",
       9},
      // Invalid UTF-8 ends a stretch the way a line feed does; the dictionary after it counts.
      {"invalid UTF-8 between dictionaries",
       "\"BatteryData\" = {\"X\"=1,\xff\"FullChargeCapacity\"=5,"
       "\"BatteryData\" = {\"FullChargeCapacity\"=6}",
       "FullChargeCapacity", 6},
  };
  for (const auto& c : cases) EXPECT_EQ(battery_data_capacity(c.text, c.key), c.value) << c.name;
}

// The pattern items PCRE2 tries while searching `subject` for `pattern` (compiled as the
// sampler compiles it), counted by an automatic callout before each one.
uint64_t match_steps(const std::string& pattern, std::string_view subject) {
  const PatternCode code = compile_pattern_code(pattern, PCRE2_AUTO_CALLOUT);
  if (!code) throw std::runtime_error("pattern does not compile: " + pattern);
  uint64_t steps = 0;
  pcre2_match_context* match_context = pcre2_match_context_create(nullptr);
  pcre2_set_callout(
      match_context,
      [](pcre2_callout_block*, void* count) {
        ++*static_cast<uint64_t*>(count);
        return 0;
      },
      &steps);
  pcre2_match_data* data = pcre2_match_data_create_from_pattern(code.get(), nullptr);
  pcre2_match(code.get(), reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0, 0, data,
              match_context);
  pcre2_match_data_free(data);
  pcre2_match_context_free(match_context);
  return steps;
}

TEST(BatteryDataCapacity, SearchWorkGrowsLinearlyWithTheLine) {
  // One line of dictionaries without the key, then the key on the next line: searching from
  // each dictionary to the end of the line made the work quadratic in the line's length.
  const auto listing = [](int dictionaries) {
    std::string text;
    for (int i = 0; i < dictionaries; ++i) text += "\"BatteryData\" = {";
    return text + "\n\"BatteryData\" = {\"FullChargeCapacity\"=5103}";
  };
  const std::string pattern = battery_data_pattern("FullChargeCapacity");
  const uint64_t steps_1000 = match_steps(pattern, listing(1000));
  const uint64_t steps_2000 = match_steps(pattern, listing(2000));
  // Twice the text takes about twice the steps when the search is linear, four times when
  // it is quadratic.
  EXPECT_GT(steps_1000, 1000u);
  EXPECT_LT(steps_2000, steps_1000 * 5 / 2) << steps_1000 << " then " << steps_2000;
  EXPECT_EQ(battery_data_capacity(listing(20'000), "FullChargeCapacity"), 5103u);
}

TEST(BatteryCapacityFallback, FillsOnlyZeroCapacities) {
  const std::string listing =
      R"("BatteryData" = {"FullChargeCapacity"=5103,"RemainingCapacity"=4000})";
  SensorSample s;
  s.BatteryCurrentCapacity = 12;
  apply_capacity_fallback(listing, s);
  EXPECT_EQ(s.BatteryFullCapacity, 5103u);
  EXPECT_EQ(s.BatteryCurrentCapacity, 12u);
  EXPECT_EQ(s.BatteryDesignCapacity, 0u);

  testing::FixtureTree tree;
  ToolPaths tools;
  tools.battery_command = tree.script("ioreg", "echo '" + listing + "'").string();
  SensorSample from_command;
  battery_capacity_fallback(tools, from_command);
  EXPECT_EQ(from_command.BatteryFullCapacity, 5103u);
  EXPECT_EQ(from_command.BatteryCurrentCapacity, 4000u);

  tools.shell = tree.path("no-such-shell").string();
  SensorSample unchanged;
  battery_capacity_fallback(tools, unchanged);
  EXPECT_EQ(unchanged, SensorSample{});
}

}  // namespace
}  // namespace sampler
