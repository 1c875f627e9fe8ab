/*
 * Runs sample_sensors against a fake SMC, a temporary file tree and small shell scripts in place
 * of the system tools. A Machine supplies a working baseline, and a test changes just the keys,
 * files, faults or commands it is about before sampling. The checks cover the fallbacks, the two
 * fatal steps, the missing SMC and the closing of the connection.
 */
#include "sensor_sample.h"

#include <gtest/gtest.h>

#include "fixture_tree.h"
#include "four_cc.h"
#include "platform/smc_fake.h"

namespace sampler {
namespace {

using platform::FakeSmcService;
constexpr platform::kern_return_t kFailure = static_cast<platform::kern_return_t>(0xE00002BC);

// A four-core machine at 2400 MHz without a battery, whose tools print nothing.
struct Machine {
  testing::FixtureTree tree;
  FakeSmcService smc;
  Environment env;

  // The four cores share package 0 but have different core_id values, which makes four physical
  // cores. The frequency file is in kHz, so 2400000 stands for 2400 MHz. env.smc points at this
  // object's own member, so a copied Machine would still refer to the first one's fake.
  Machine() {
    tree.write("proc/stat", "cpu  100 0 100 800 0 0 0 0 0 0\ncpu0 1 0 1 8 0 0 0 0 0 0\n");
    tree.write("sys/devices/system/cpu/cpu0/cpufreq/scaling_cur_freq", "2400000\n");
    for (int i = 0; i < 4; ++i) {
      const std::string cpu = "sys/devices/system/cpu/cpu" + std::to_string(i) + "/topology/";
      tree.write(cpu + "physical_package_id", "0\n");
      tree.write(cpu + "core_id", std::to_string(i) + "\n");
    }
    env.smc = &smc;
    env.root = tree.root();
    gpu_listing("");
    battery_listing("");
  }
  // The text lands between single quotes in a shell script and so must not contain one itself.
  // Passing it as an argument to '%s' keeps its percent signs from being read as printf formats.
  void gpu_listing(const std::string& text) {
    env.tools.accelerator_command = tree.script("gpu", "printf '%s' '" + text + "'").string();
  }
  void battery_listing(const std::string& text) {
    env.tools.battery_command = tree.script("battery", "printf '%s' '" + text + "'").string();
  }
  // Reports an unexpected outcome as a test failure but still returns a default sample, so the
  // caller's remaining checks run without a bad variant access.
  SensorSample sample() {
    auto outcome = sample_sensors(env);
    if (const auto* fatal = std::get_if<FatalFailure>(&outcome)) ADD_FAILURE() << fatal->message;
    EXPECT_TRUE(std::holds_alternative<SensorSample>(outcome));
    return std::holds_alternative<SensorSample>(outcome) ? std::get<SensorSample>(outcome)
                                                         : SensorSample{};
  }
};

// With this shell path a later tool command would end in FatalFailure, so getting NoSmc shows that
// the function returned first. The lone "match" shows that nothing was opened or closed.
TEST(SampleSensors, NoSmcRunsNoOtherStep) {
  Machine m;
  m.smc.set_service_missing(true);
  m.env.tools.shell = m.tree.path("must-not-run").string();
  EXPECT_TRUE(std::holds_alternative<NoSmc>(sample_sensors(m.env)));
  EXPECT_EQ(m.smc.lifecycle(), (std::vector<std::string>{"match"}));
}

// TC3C is left unset and reads 0, so the mean is (40 + 42 + 0 + 46) / 4 = 32 and not the 42.67 of
// the three known cores.
TEST(SampleSensors, CoreMeanCountsUnknownKeys) {
  Machine m;
  m.smc.set_float(four_cc("TC1C"), 40.0f);
  m.smc.set_float(four_cc("TC2C"), 42.0f);
  m.smc.set_float(four_cc("TC4C"), 46.0f);
  m.smc.set_float(four_cc("TC5C"), 1000.0f);  // beyond the core count: never read
  const SensorSample s = m.sample();
  EXPECT_EQ(s.CpuTemp, 32);
  EXPECT_EQ(s.CpuFreq, 2400);
  EXPECT_EQ(s.CpuFreqMax, 2400);
  EXPECT_EQ(m.smc.lifecycle().back(), "close");
}

TEST(SampleSensors, GpuTemperatureFallback) {
  const struct {
    const char* name;
    std::optional<float> die;
    bool cpu_temperature_fails;
    int32_t expected;
  } cases[] = {
      {"die reading", 61.9f, false, 61},
      {"die unknown: graphics", std::nullopt, false, 55},
      {"die zero: graphics", 0.0f, false, 55},
      {"die unknown, cpu_temperature fails", std::nullopt, true, 0},
  };
  for (const auto& c : cases) {
    Machine m;
    if (c.die) m.smc.set_float(four_cc("TGDD"), *c.die);
    m.smc.set_float(four_cc("TCGC"), 55.5f);
    // TC0F is read before TCGC, so this fault ends cpu_temperature early and the 55.5 set above
    // never reaches the sample.
    if (c.cpu_temperature_fails) m.smc.add_fault({four_cc("TC0F"), 9, kFailure});
    EXPECT_EQ(m.sample().GpuTemp, c.expected) << c.name;
  }
}

TEST(SampleSensors, PowerAndGpuPowerFallback) {
  const struct {
    const char* name;
    std::optional<float> rail;
    bool cpu_power_fails;
    int32_t cpu_power, gpu_power;
  } cases[] = {
      {"rail zero: graphics power", 0.0f, false, 25, 3},
      {"rail reading", 8.9f, false, 25, 8},
      {"cpu_power failed: rail value", 0.0f, true, 0, 0},
      {"cpu_power failed, rail reading", 6.0f, true, 0, 6},
  };
  for (const auto& c : cases) {
    Machine m;
    m.smc.set_float(four_cc("PCPG"), 3.7f);
    m.smc.set_float(four_cc("PCPT"), 25.5f);
    if (c.rail) m.smc.set_float(four_cc("PG0R"), *c.rail);
    // PCPT is the last key of cpu_power. Its failure discards the graphics power already read,
    // which is why a zero rail then stays 0 instead of becoming 3.
    if (c.cpu_power_fails) m.smc.add_fault({four_cc("PCPT"), 5, kFailure});
    const SensorSample s = m.sample();
    EXPECT_EQ(s.CpuPower, c.cpu_power) << c.name;
    EXPECT_EQ(s.GpuPower, c.gpu_power) << c.name;
  }
}

TEST(SampleSensors, CoreTemperatureErrorIsFatal) {
  Machine m;
  m.smc.set_float(four_cc("TC3C"), 1.0f);
  m.smc.add_fault({four_cc("TC3C"), 5, platform::kIOReturnNotPrivileged});
  auto outcome = sample_sensors(m.env);
  ASSERT_TRUE(std::holds_alternative<FatalFailure>(outcome));
  EXPECT_NE(std::get<FatalFailure>(outcome).message.find("InsufficientPrivileges"),
            std::string::npos);
  // The connection is closed on the fatal path too, by its destructor.
  EXPECT_EQ(m.smc.lifecycle().back(), "close");
}

TEST(SampleSensors, AcceleratorCommandThatCannotStartIsFatal) {
  Machine m;
  m.env.tools.shell = m.tree.path("no-shell").string();
  auto outcome = sample_sensors(m.env);
  ASSERT_TRUE(std::holds_alternative<FatalFailure>(outcome));
  EXPECT_NE(std::get<FatalFailure>(outcome).message.find("No such file or directory"),
            std::string::npos);
}

TEST(SampleSensors, BatteryRateAndCapacityFallback) {
  Machine m;
  const std::string bat = "sys/class/power_supply/BAT0/";
  m.tree.write(bat + "type", "Battery\n");
  m.tree.write(bat + "status", "Discharging\n");
  m.tree.write(bat + "voltage_now", "12000000\n");
  // 10 W at 12 V is 833.3 mA, cut to 833; discharging makes it negative, and -833 * 12000 / 1000
  // is the expected -9996.
  m.tree.write(bat + "power_now", "10000000\n");
  m.tree.write(bat + "energy_now", "24000000\n");  // 24 Wh: 2000 mAh
  m.tree.write(bat + "capacity", "50\n");
  m.tree.write(bat + "time_to_empty_now", "7200\n");
  // The reader has no full capacity: the listing fills it, the remaining one stays.
  m.battery_listing(R"("BatteryData" = {"FullChargeCapacity"=5103,"RemainingCapacity"=1})");
  // The x delimiter is needed because the text itself contains a parenthesis followed by a quote,
  // which would end a plain raw string.
  m.gpu_listing(R"x("GPU Activity(%)"=12 "GPU Activity(%)"=30)x");
  const SensorSample s = m.sample();
  EXPECT_EQ(s.BatteryVoltage, 12000);
  EXPECT_EQ(s.BatteryRate, -9996);
  EXPECT_EQ(s.BatteryCurrentCapacity, 2000u);
  EXPECT_EQ(s.BatteryFullCapacity, 5103u);
  EXPECT_EQ(s.BatteryDesignCapacity, 0u);
  EXPECT_EQ(s.BatteryMins, 120);
  EXPECT_TRUE(s.IsOnBattery);
  EXPECT_EQ(s.BatteryPercent, 50);
  EXPECT_EQ(s.GpuUsage, 30);
}

}  // namespace
}  // namespace sampler
