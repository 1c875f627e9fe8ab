/*
 * Runs the battery reader over a temporary tree of supply files and checks which folders are
 * listed, in what order, and how their figures are converted. One battery reports energy and
 * power, another charge and current, so both conversion paths are covered.
 */
#include "platform/battery_reader.h"

#include <gtest/gtest.h>

#include "fixture_tree.h"

namespace sampler::platform {
namespace {

// Adds the line feed that sysfs files end with, so the values also pass through the reader's line
// handling.
void supply(const testing::FixtureTree& tree, const std::string& name,
            const std::vector<std::pair<std::string, std::string>>& files) {
  for (const auto& [file, content] : files)
    tree.write("sys/class/power_supply/" + name + "/" + file, content + "\n");
}

TEST(BatteryReader, SystemBatteriesOnlyInNameOrder) {
  testing::FixtureTree tree;
  supply(tree, "AC", {{"type", "Mains"}, {"online", "1"}});
  // Status and voltage are valid here, so only the scope can keep this supply out.
  supply(tree, "hid-mouse",
         {{"type", "Battery"},
          {"scope", "Device"},
          {"status", "Discharging"},
          {"voltage_now", "3700000"}});
  supply(tree, "BAT1", {{"type", "Battery"}, {"present", "0"}});
  supply(tree, "BAT2",
         {{"type", "Battery"},
          {"scope", "System"},
          {"status", "Not charging"},
          {"voltage_now", "11000000"},
          {"charge_now", "1000000"},
          {"charge_full", "2000000"},
          {"charge_full_design", "2500000"},
          {"current_now", "-500000"}});
  // Written after BAT2 so that the expected order does not simply repeat the order of creation.
  supply(tree, "BAT0",
         {{"type", "Battery"},
          {"status", "Discharging"},
          {"voltage_now", "12000000"},
          {"energy_now", "24000000"},
          {"energy_full", "48000000"},
          {"energy_full_design", "50000000"},
          {"power_now", "-6000000"},
          {"cycle_count", "321"}});
  supply(tree, "BAT3", {{"type", "Battery"}, {"status", "Full"}});  // no voltage: an error

  const auto list = BatteryManager(tree.root()).batteries();
  // BAT0, BAT2 and BAT3 remain: AC is no battery, the mouse has device scope and BAT1 is not
  // present.
  ASSERT_EQ(list.size(), 3u);
  const auto& bat0 = std::get<Battery>(list[0]);
  EXPECT_EQ(bat0.state, BatteryState::Discharging);
  EXPECT_FLOAT_EQ(bat0.voltage, 12.0f);
  EXPECT_FLOAT_EQ(bat0.energy, 24.0f * 3600.0f);
  EXPECT_FLOAT_EQ(bat0.energy_full, 48.0f * 3600.0f);
  EXPECT_FLOAT_EQ(bat0.energy_full_design, 50.0f * 3600.0f);
  EXPECT_FLOAT_EQ(bat0.energy_rate, 6.0f);
  // There is no capacity file, so this is 24 Wh / 48 Wh.
  EXPECT_FLOAT_EQ(bat0.state_of_charge, 0.5f);
  EXPECT_EQ(bat0.cycle_count, 321u);
  EXPECT_FLOAT_EQ(*bat0.time_to_empty, 4.0f * 3600.0f);  // 24 Wh at 6 W

  const auto& bat2 = std::get<Battery>(list[1]);
  EXPECT_EQ(bat2.state, BatteryState::Unknown);
  EXPECT_FLOAT_EQ(bat2.energy, 1.0f * 11.0f * 3600.0f);  // 1 Ah at 11 V
  // -0.5 A at 11 V, with the sign dropped.
  EXPECT_FLOAT_EQ(bat2.energy_rate, 5.5f);
  EXPECT_FLOAT_EQ(bat2.state_of_charge, 0.5f);
  EXPECT_FALSE(bat2.cycle_count.has_value());
  // Power is flowing, but the state is not Discharging, so no time is derived.
  EXPECT_FALSE(bat2.time_to_empty.has_value());

  EXPECT_TRUE(std::holds_alternative<BatteryError>(list[2]));
}

TEST(BatteryReader, NoPowerSupplyFolder) {
  EXPECT_TRUE(BatteryManager("/nonexistent").batteries().empty());
}

}  // namespace
}  // namespace sampler::platform
