/*
 * Checks LinuxSmcService through the Smc reader on small sysfs trees written by the tests. The
 * hwmon and zone helpers lay out the files that discovery looks for, and ManualClock replaces real
 * time so that power figures come out exact. Files must be written before connecting, because
 * discovery and the starting energy counters happen there. Changes made afterwards show up as new
 * readings.
 */
#include "platform/smc_linux.h"

#include <gtest/gtest.h>

#include "fixture_tree.h"
#include "smc.h"

namespace sampler::platform {
namespace {

using std::chrono::steady_clock;

// A clock that moves only when slept on.
struct ManualClock {
  steady_clock::time_point now{};
  std::vector<steady_clock::duration> sleeps;
  // Both functions capture this object, so it must outlive the service that uses them and must not
  // be moved.
  LinuxSmcService::Clock clock() {
    return {[this] { return now; },
            [this](steady_clock::duration d) {
              sleeps.push_back(d);
              now += d;
            }};
  }
};

// Temperatures are in millidegrees and numbered from temp1 in list order. An empty label writes no
// label file, as for an unlabelled sensor.
void hwmon(const testing::FixtureTree& tree, const std::string& dir, const std::string& name,
           const std::vector<std::pair<std::string, int>>& temps) {
  tree.write("sys/class/hwmon/" + dir + "/name", name + "\n");
  int i = 1;
  for (const auto& [label, millidegrees] : temps) {
    const std::string stem = "sys/class/hwmon/" + dir + "/temp" + std::to_string(i++);
    if (!label.empty()) tree.write(stem + "_label", label + "\n");
    tree.write(stem + "_input", std::to_string(millidegrees) + "\n");
  }
}

// A range of 0 has the same effect as a missing range file: the service cannot correct a wrap.
void zone(const testing::FixtureTree& tree, const std::string& dir, const std::string& name,
          long long energy_uj, long long range_uj) {
  tree.write("sys/class/powercap/" + dir + "/name", name + "\n");
  tree.write("sys/class/powercap/" + dir + "/energy_uj", std::to_string(energy_uj) + "\n");
  tree.write("sys/class/powercap/" + dir + "/max_energy_range_uj", std::to_string(range_uj) + "\n");
}

TEST(LinuxSmc, TemperaturesFromHwmon) {
  testing::FixtureTree tree;
  hwmon(tree, "hwmon0", "acpitz", {{"", 99000}});
  hwmon(tree, "hwmon10", "coretemp", {{"Package id 1", 70000}, {"Core 0", 71000}});
  // Named and filled out of order on purpose: hwmon2 has to come before hwmon10, and its Core 0
  // before its Core 4.
  hwmon(tree, "hwmon2", "coretemp",
        {{"Package id 0", 50500}, {"Core 4", 52000}, {"Core 0", 51000}});
  hwmon(tree, "hwmon3", "amdgpu", {{"edge", 45000}});
  ManualClock clock;
  LinuxSmcService service(tree.root(), clock.clock());
  auto smc = Smc::connect(service);
  ASSERT_TRUE(smc.ok());
  const auto& c = smc.value().connection();
  EXPECT_EQ(read_value(c, four_cc("TC0P")).value(), 50.5f);
  EXPECT_EQ(read_value(c, four_cc("TC0F")).value(), 50.5f);
  // Cores in package order, then core number.
  EXPECT_EQ(read_value(c, four_cc("TC1C")).value(), 51.0f);
  // This is Core 4: the keys count cores without gaps.
  EXPECT_EQ(read_value(c, four_cc("TC2C")).value(), 52.0f);
  EXPECT_EQ(read_value(c, four_cc("TC3C")).value(), 71.0f);
  // There are only three cores, so the service answers key not found, which the reader turns into
  // 0 rather than an error.
  EXPECT_EQ(read_value(c, four_cc("TC4C")).value(), 0.0f);
  EXPECT_EQ(read_value(c, four_cc("TGDD")).value(), 45.0f);
  EXPECT_EQ(read_value(c, four_cc("TCGC")).value(), 0.0f);
  // Readings are taken at read time.
  tree.write("sys/class/hwmon/hwmon3/temp1_input", "47000\n");
  EXPECT_EQ(read_value(c, four_cc("TGDD")).value(), 47.0f);
  // Temperatures need no interval, so reading them must not trigger the power window's sleep.
  EXPECT_TRUE(clock.sleeps.empty());
}

// The inputs cover no digits, trailing text and numbers too large for a long, for both prefixes.
// Only "Core 1" survives and becomes the first core key, and with no "Package id 0" label TC0P is
// not backed.
TEST(LinuxSmc, LabelsThatAreNotNumbersAreSkipped) {
  testing::FixtureTree tree;
  hwmon(tree, "hwmon0", "coretemp",
        {{"Package id x", 40000},
         {"Package id 99999999999999999999", 41000},
         {"Core x", 42000},
         {"Core ", 43000},
         {"Core 3abc", 44000},
         {"Core 99999999999999999999", 45000},
         {"Core 1", 46000}});
  ManualClock clock;
  LinuxSmcService service(tree.root(), clock.clock());
  auto smc = Smc::connect(service);
  ASSERT_TRUE(smc.ok());
  const auto& c = smc.value().connection();
  EXPECT_EQ(read_value(c, four_cc("TC1C")).value(), 46.0f);
  EXPECT_EQ(read_value(c, four_cc("TC2C")).value(), 0.0f);
  EXPECT_EQ(read_value(c, four_cc("TC0P")).value(), 0.0f);
}

TEST(LinuxSmc, PowerFromEnergyCountersOverAWindow) {
  testing::FixtureTree tree;
  zone(tree, "intel-rapl:0", "package-0", 1'000'000, 0);
  zone(tree, "intel-rapl:0:0", "core", 500'000, 0);
  zone(tree, "intel-rapl:0:1", "uncore", 100, 0);
  zone(tree, "intel-rapl:0:2", "dram", 999'000, 1'000'000);  // wraps
  // A top-level zone not named "package-..." must be accepted without joining the package total.
  zone(tree, "intel-rapl:1", "psys", 0, 0);
  ManualClock clock;
  LinuxSmcService service(tree.root(), clock.clock());
  auto smc = Smc::connect(service);
  ASSERT_TRUE(smc.ok());
  // 10 ms pass while sleeping at the first power read: write the counters as they will be.
  tree.write("sys/class/powercap/intel-rapl:0/energy_uj", "1250000\n");  // 0.25 J: 25 W
  // 600,000 - 500,000 uJ is 0.1 J, which over 10 ms makes 10 W.
  tree.write("sys/class/powercap/intel-rapl:0:0/energy_uj", "600000\n");
  // Unchanged since opening, so the graphics power is 0.
  tree.write("sys/class/powercap/intel-rapl:0:1/energy_uj", "100\n");
  tree.write("sys/class/powercap/intel-rapl:0:2/energy_uj", "9000\n");  // 0.01 J
  auto power = smc.value().cpu_power();
  ASSERT_TRUE(power.ok());
  EXPECT_FLOAT_EQ(power.value().core, 10.0f);
  EXPECT_FLOAT_EQ(power.value().dram, 1.0f);
  EXPECT_FLOAT_EQ(power.value().gfx, 0.0f);
  EXPECT_FLOAT_EQ(power.value().rail, 0.0f);
  EXPECT_FLOAT_EQ(power.value().total, 25.0f);
  // Several power keys are read but only one sleep is recorded, because the first read measures
  // every zone.
  ASSERT_EQ(clock.sleeps.size(), 1u);
  EXPECT_EQ(clock.sleeps[0], LinuxSmcService::kPowerWindow);
  EXPECT_EQ(smc.value().gpu_power().value(), 0.0f);
}

// Opening must succeed even when no sensor is found. This uses the real clock, but without power
// zones nothing sleeps.
TEST(LinuxSmc, EmptyMachineAnswersKeyNotFound) {
  LinuxSmcService service("/nonexistent");
  auto smc = Smc::connect(service);
  ASSERT_TRUE(smc.ok());
  EXPECT_EQ(smc.value().cpu_power().value().total, 0.0f);
  auto core = smc.value().cpu_core_temps(ProcessorCounts{"/nonexistent"}).next();
  EXPECT_EQ(std::get<float>(core), 0.0f);
  EXPECT_EQ(service.get_matching_service(kIOMainPortDefault, service_matching("Other")), 0u);
}

}  // namespace
}  // namespace sampler::platform
