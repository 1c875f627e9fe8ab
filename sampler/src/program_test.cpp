// Whole-program tests: the built qelvlib_s on this machine, and the same entry on a fake
// SMC and fixture trees through qelvlib_s_fixture.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fixture_tree.h"
#include "run_program.h"

namespace sampler {
namespace {

using testing::run_program;
using testing::Stdout;

const std::string kProgram = QELVLIB_S_PATH;
const std::string kFixtureRunner = QELVLIB_S_FIXTURE_PATH;
// The list fields print as empty arrays and the absent version as null, in compact form with one
// closing newline.
const std::string kEmptyInfo =
    "{\"MetalFamilies\":[],\"MetalVersion\":null,\"VolumePurgeable\":[]}\n";

TEST(SamplerProgram, ArgumentsOtherThanTheModesPrintNothing) {
  // The mode must match exactly and be the first argument, so other case, a trailing space, a
  // missing dash or a mode in second place all count as no mode.
  const std::vector<std::vector<std::string>> cases = {
      {},      {""},  {"-S"},  {"-INFO"}, {"-info2"},  {"info"},
      {"--s"}, {"s"}, {"-s "}, {"-"},     {"x", "-s"}, {"x", "-info"},
  };
  for (const auto& args : cases) {
    std::vector<std::string> argv{kProgram};
    argv.insert(argv.end(), args.begin(), args.end());
    const auto r = run_program(argv);
    // The empty case has no args[0] to print, hence the placeholder text.
    EXPECT_EQ(r.status, 0) << (args.empty() ? "(none)" : args[0]);
    EXPECT_EQ(r.out, "") << (args.empty() ? "(none)" : args[0]);
    EXPECT_EQ(r.err, "") << (args.empty() ? "(none)" : args[0]);
  }
}

TEST(SamplerProgram, InfoOnThisMachineIsTheEmptyForm) {
  // The display report and disk listing tools do not exist here.
  for (const auto& argv : {std::vector<std::string>{kProgram, "-info"},
                           std::vector<std::string>{kProgram, "-info", "-s"}}) {
    // With "-info -s" the output must be the same, since only the first argument picks the mode.
    const auto r = run_program(argv);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kEmptyInfo);
    EXPECT_EQ(r.err, "");
  }
}

TEST(SamplerProgram, SampleOnThisMachineHasAllKeysInOrder) {
  const auto r = run_program({kProgram, "-s"});
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_FALSE(r.out.empty());
  EXPECT_EQ(r.out.back(), '\n');
  // The first newline is also the last character, so the output is exactly one line.
  EXPECT_EQ(r.out.find('\n'), r.out.size() - 1);
  EXPECT_EQ(r.out.find(' '), std::string::npos);
  // ordered_json keeps the keys as they were printed; the plain json type sorts them and would
  // hide a wrong order.
  const auto json = nlohmann::ordered_json::parse(r.out);
  std::vector<std::string> keys;
  for (const auto& [key, value] : json.items()) keys.push_back(key);
  EXPECT_EQ(keys,
            (std::vector<std::string>{
                "CpuUsage", "CpuTemp", "CpuPower", "CpuFreq", "CpuFreqMax", "GpuUsage", "GpuTemp",
                "GpuPower", "BatteryMins", "BatteryDesignCapacity", "BatteryFullCapacity",
                "BatteryCycles", "IsOnBattery", "BatteryPercent", "BatteryRate", "BatteryVoltage",
                "BatteryCurrentCapacity", "BatteryIsCharging"}));
  // The load of the real machine is unknown, so only the range can be checked.
  EXPECT_GE(json["CpuUsage"].get<int>(), 0);
  EXPECT_LE(json["CpuUsage"].get<int>(), 100);
}

TEST(SamplerProgram, FailedWriteToStandardOutputGives101) {
  // A full device fails with "no space left", a closed pipe with "broken pipe". Status 101 for the
  // second requires the program to get the failure from write rather than be ended by the signal.
  for (const Stdout mode : {Stdout::DevFull, Stdout::ClosedPipe}) {
    for (const char* arg : {"-info", "-s"}) {
      const auto r = run_program({kProgram, arg}, mode);
      EXPECT_EQ(r.status, 101) << arg;
      // One line naming standard output (the "-s" run lets the tools' messages through).
      const auto line = r.err.find("qelvlib_s: writing to standard output failed: ");
      ASSERT_NE(line, std::string::npos) << r.err;
      // The diagnostic must be the last thing on standard error. Its ending is the system's error
      // text, which differs between the two modes and is not compared.
      EXPECT_EQ(r.err.find('\n', line), r.err.size() - 1) << r.err;
    }
  }
}

// A four-core machine with a discharging battery, SMC keys and tool scripts.
struct FixtureMachine {
  testing::FixtureTree tree;
  std::vector<std::string> argv(const std::string& smc_table,
                                const std::vector<std::string>& args) {
    // Written anew on each call, so one machine can be run with different SMC tables.
    tree.write("smc.txt", smc_table);
    std::vector<std::string> v{kFixtureRunner,
                               "--smc",
                               tree.path("smc.txt").string(),
                               "--root",
                               tree.path("root").string(),
                               "--battery-cmd",
                               tree.path("battery").string(),
                               "--gpu-cmd",
                               tree.path("gpu").string(),
                               "--"};
    // What follows "--" are the sampler's own arguments; the options before it point the runner at
    // the fixtures.
    v.insert(v.end(), args.begin(), args.end());
    return v;
  }
  FixtureMachine() {
    tree.write("root/proc/stat", "cpu  1 0 1 8 0 0 0 0 0 0\ncpu0 1 0 1 8 0 0 0 0 0 0\n");
    tree.write("root/proc/cpuinfo", "processor\t: 0\ncpu MHz\t\t: 3100.250\n");
    // Four distinct core ids in one package, which is why the expected CPU temperature covers TC1C
    // to TC4C.
    for (int i = 0; i < 4; ++i) {
      const std::string cpu = "root/sys/devices/system/cpu/cpu" + std::to_string(i) + "/topology/";
      tree.write(cpu + "physical_package_id", "0\n");
      tree.write(cpu + "core_id", std::to_string(i) + "\n");
    }
    const std::string bat = "root/sys/class/power_supply/BAT0/";
    tree.write(bat + "type", "Battery\n");
    // Goes with IsOnBattery false and BatteryIsCharging true in the expected sample.
    tree.write(bat + "status", "Charging\n");
    // sysfs gives microvolts, microwatts and microwatt-hours. At 12 V, 36 Wh is the expected 3000
    // mAh and 60 Wh the 5000 mAh. The expected rate of 9996 fits 10 W cut to a whole 833 mA and
    // multiplied by 12 again.
    tree.write(bat + "voltage_now", "12000000\n");
    tree.write(bat + "power_now", "10000000\n");
    tree.write(bat + "energy_now", "36000000\n");
    tree.write(bat + "energy_full_design", "60000000\n");
    tree.write(bat + "capacity", "75\n");
    tree.write(bat + "cycle_count", "88\n");
    // The full capacity of 4800 comes from this script alone; the sysfs files above do not give
    // one.
    tree.script("battery", "echo '  \"BatteryData\" = {\"FullChargeCapacity\"=4800}'\n");
    tree.script("gpu", "echo '\"PerformanceStatistics\" = {\"Device Utilization %\"=7}'\n");
  }
};

// The expected CpuTemp is the mean over four cores with the unknown one as 0: (40 + 42 + 0 + 46) /
// 4 = 32. Fractions are dropped, not rounded: 17.9 gives 17, 3.7 gives 3 and 55.5 gives 55.
const char* kSmcTable = R"(
float TC1C 40
float TC2C 42
float TC4C 46      # TC3C unknown: reads 0
float PCPT 17.9
float PCPG 3.7
raw   TCGC sp78 3780   # 55.5
)";

TEST(SamplerProgram, SampleFromFakeSmcAndFixtures) {
  FixtureMachine m;
  const std::string expected =
      R"({"CpuUsage":0,"CpuTemp":32,"CpuPower":17,"CpuFreq":3100,"CpuFreqMax":3100,)"
      R"("GpuUsage":7,"GpuTemp":55,"GpuPower":3,"BatteryMins":null,)"
      R"("BatteryDesignCapacity":5000,"BatteryFullCapacity":4800,"BatteryCycles":88,)"
      R"("IsOnBattery":false,"BatteryPercent":75,"BatteryRate":9996,"BatteryVoltage":12000,)"
      R"("BatteryCurrentCapacity":3000,"BatteryIsCharging":true})"
      "\n";
  // An extra argument after "-s" must not change the output.
  for (const auto& args : {std::vector<std::string>{"-s"}, std::vector<std::string>{"-s", "x"}}) {
    const auto r = run_program(m.argv(kSmcTable, args));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(r.err, "");
  }
}

// Having no SMC is not an error: the program stays silent and exits with 0, unlike the failed core
// reading in the next test.
TEST(SamplerProgram, SmcThatCannotBeOpenedPrintsNothing) {
  FixtureMachine m;
  const auto r = run_program(m.argv("missing\n", {"-s"}));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
}

// The added line makes the second core fail after the first can be read, and still no partial
// sample may be printed. The number in the message is 0xE00002BC read as a signed 32-bit value.
TEST(SamplerProgram, FatalCoreTemperatureErrorGives101AndNoOutput) {
  FixtureMachine m;
  const auto r = run_program(m.argv(std::string(kSmcTable) + "fault TC2C 5 0xE00002BC\n", {"-s"}));
  EXPECT_EQ(r.status, 101);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "qelvlib_s: reading a CPU core temperature failed: SmcError(-536870212)\n");
}

}  // namespace
}  // namespace sampler
