#include "gpu_usage.h"

#include <gtest/gtest.h>

#include "fixture_tree.h"

namespace sampler {
namespace {

TEST(GpuUsage, PatternsOnFixtureTexts) {
  const struct {
    const char* name;
    std::string listing;
    int32_t usage;
  } cases[] = {
      {"nothing", "", 0},
      {"last of the first pattern", R"x("GPU Activity(%)"=12, "GPU Activity(%)"=30)x", 30},
      {"first pattern zero, third seven", R"x("GPU Activity(%)"=0 "Device Utilization %"=7)x", 7},
      {"second pattern too large", R"("GPU Core Utilization"=99999999999)", 0},
      {"too large keeps the earlier value", R"x("GPU Activity(%)"=5 "GPU Activity(%)"=2147483648)x",
       5},
      {"largest fitting value", R"("Device Utilization %"=2147483647)", 2147483647},
      {"first pattern wins over the others",
       R"x("Device Utilization %"=9 "GPU Activity(%)"=4 "GPU Core Utilization"=8)x", 4},
      // Three characters, not three bytes: "(é)" is four bytes.
      {"multi-byte characters", "\"GPU Activity(\xc3\xa9)\"=21", 21},
      {"two characters do not match", R"x("GPU Activity()"=21 "GPU Core Utilization"=3)x", 3},
      {"no line feed among the three", "\"GPU Activity(\n)\"=21", 0},
      {"invalid UTF-8 around a match", "\xff\xfe\"GPU Core Utilization\"=11\xff", 11},
      {"invalid UTF-8 inside the three", "\"GPU Activity(\xff)\"=21", 0},
      {"properties listing",
       "+-o AGXAccelerator  <class IOAccelerator>\n"
       "    \"PerformanceStatistics\" = {\"In use system memory\"=1,\"Device Utilization "
       "%\"=17,\"Renderer Utilization %\"=16}\n",
       17},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_gpu_usage(c.listing), c.usage) << c.name;
}

TEST(GpuUsage, CommandOutputAndStartFailure) {
  testing::FixtureTree tree;
  ToolPaths tools;
  tools.accelerator_command = tree.script("ioreg", "echo '\"GPU Core Utilization\"=44'").string();
  auto usage = read_gpu_usage(tools);
  ASSERT_TRUE(usage.ok());
  EXPECT_EQ(usage.value(), 44);

  tools.shell = "no-such-shell-on-the-path";
  auto failed = read_gpu_usage(tools);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().step, "start");
}

}  // namespace
}  // namespace sampler
