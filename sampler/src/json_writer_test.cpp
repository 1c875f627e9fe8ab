/*
 * Pins the exact bytes of the JSON text: string escaping on its own, then each of the two records,
 * first with defaults and then with fields set. The expected texts are compared whole, so a
 * changed key order, an added blank or a different escape fails a test.
 */
#include "json_writer.h"

#include <gtest/gtest.h>

namespace sampler {
namespace {

TEST(JsonWriter, EscapesOnlyWhatJsonRequires) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"", R"("")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {std::string("\x00\x01\x0b\x1f", 4), R"("\u0000\u0001\u000b\u001f")"},
      {"\"\t\x01", R"("\"\t\u0001")"},
      {"/ \x7f", "\"/ \x7f\""},
      {"caf\xc3\xa9 \xe2\x82\xac", "\"caf\xc3\xa9 \xe2\x82\xac\""},
  };
  for (const auto& c : cases) {
    std::string out;
    // The function appends, so each case needs its own empty string.
    append_json_string(out, c.in);
    EXPECT_EQ(out, c.out);
  }
}

TEST(JsonWriter, InfoEmptyAndFilled) {
  EXPECT_EQ(to_json(Info{}), R"({"MetalFamilies":[],"MetalVersion":null,"VolumePurgeable":[]})");
  Info info;
  info.MetalFamilies = {"Metal 3", "Mac2"};
  info.MetalVersion = "spdisplays_\"metal3\"";
  // The minimum is written as a subtraction because 9223372036854775808 does not fit a signed
  // 64-bit literal.
  info.VolumePurgeable = {{"disk1s1", 123}, {"", -9223372036854775807 - 1}};
  EXPECT_EQ(to_json(info),
            R"({"MetalFamilies":["Metal 3","Mac2"],"MetalVersion":"spdisplays_\"metal3\"",)"
            R"("VolumePurgeable":[{"BsdName":"disk1s1","PurgeableBytes":123},)"
            R"({"BsdName":"","PurgeableBytes":-9223372036854775808}]})");
}

TEST(JsonWriter, SensorSampleAllKeysInOrder) {
  EXPECT_EQ(to_json(SensorSample{}),
            R"({"CpuUsage":0,"CpuTemp":0,"CpuPower":0,"CpuFreq":0,"CpuFreqMax":0,)"
            R"("GpuUsage":0,"GpuTemp":0,"GpuPower":0,"BatteryMins":null,)"
            R"("BatteryDesignCapacity":0,"BatteryFullCapacity":0,"BatteryCycles":0,)"
            R"("IsOnBattery":false,"BatteryPercent":0,"BatteryRate":0,"BatteryVoltage":0,)"
            R"("BatteryCurrentCapacity":0,"BatteryIsCharging":false})");
  // Apart from the two flags the values all differ, so swapped fields show up. 4294967295 must
  // print as unsigned, not as -1.
  const SensorSample s{.CpuUsage = 1,
                       .CpuTemp = -2,
                       .CpuPower = 2147483647,
                       .CpuFreq = -2147483647 - 1,
                       .CpuFreqMax = 5,
                       .GpuUsage = 6,
                       .GpuTemp = 7,
                       .GpuPower = 8,
                       .BatteryMins = -3,
                       .BatteryDesignCapacity = 4294967295u,
                       .BatteryFullCapacity = 10,
                       .BatteryCycles = 11,
                       .IsOnBattery = true,
                       .BatteryPercent = 12,
                       .BatteryRate = -13,
                       .BatteryVoltage = 14,
                       .BatteryCurrentCapacity = 15,
                       .BatteryIsCharging = true};
  EXPECT_EQ(to_json(s),
            R"({"CpuUsage":1,"CpuTemp":-2,"CpuPower":2147483647,"CpuFreq":-2147483648,)"
            R"("CpuFreqMax":5,"GpuUsage":6,"GpuTemp":7,"GpuPower":8,"BatteryMins":-3,)"
            R"("BatteryDesignCapacity":4294967295,"BatteryFullCapacity":10,"BatteryCycles":11,)"
            R"("IsOnBattery":true,"BatteryPercent":12,"BatteryRate":-13,"BatteryVoltage":14,)"
            R"("BatteryCurrentCapacity":15,"BatteryIsCharging":true})");
}

}  // namespace
}  // namespace sampler
