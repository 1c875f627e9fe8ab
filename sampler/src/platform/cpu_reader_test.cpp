#include "platform/cpu_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "fixture_tree.h"

namespace sampler::platform {
namespace {

TEST(CpuReader, UsageOverTheIntervalAndFrequencies) {
  testing::FixtureTree tree;
  tree.write("proc/stat",
             "cpu  100 0 100 700 100 0 0 0 50 0\ncpu0 0 0 0 0 0 0 0 0 0 0\n"
             "cpu2 0 0 0 0 0 0 0 0 0 0\nintr 5\n");
  tree.write("sys/devices/system/cpu/cpu0/cpufreq/scaling_cur_freq", "3199999\n");
  tree.write("proc/cpuinfo",
             "processor\t: 0\ncpu MHz\t\t: 1000.000\n\nprocessor\t: 2\ncpu MHz\t\t: 2596.930\n");
  CpuReader reader(tree.root());
  // 300 more busy (user, system, irq, steal), 100 more idle or iowait.
  tree.write("proc/stat",
             "cpu  250 50 150 750 150 25 0 25 50 0\ncpu0 0 0 0 0 0 0 0 0 0 0\n"
             "cpu2 0 0 0 0 0 0 0 0 0 0\n");
  reader.refresh();
  EXPECT_FLOAT_EQ(reader.global_usage(), 75.0f);
  ASSERT_EQ(reader.cpus().size(), 2u);
  EXPECT_EQ(reader.cpus()[0].frequency_mhz, 3199u);  // cpufreq wins over cpuinfo
  EXPECT_EQ(reader.cpus()[1].frequency_mhz, 2596u);  // processor 2 from cpuinfo

  reader.refresh();  // no time passed
  EXPECT_EQ(reader.global_usage(), 0.0f);
}

// Numbers that do not fit their field: a CPU or processor number is skipped, a frequency
// saturates.
TEST(CpuReader, OutOfRangeNumbersAreSkippedOrSaturated) {
  testing::FixtureTree tree;
  tree.write("proc/stat",
             "cpu  1 0 1 7 0 0 0 0 0 0\ncpu99999999999999999999 0 0 0 0 0 0 0 0 0 0\n"
             "cpu4294967296 0 0 0 0 0 0 0 0 0 0\ncpu1 0 0 0 0 0 0 0 0 0 0\n"
             "cpu0 0 0 0 0 0 0 0 0 0 0\n");
  tree.write("proc/cpuinfo",
             "processor\t: 0\ncpu MHz\t\t: 1800.5\n\nprocessor\t: 4294967296\ncpu MHz\t\t: 900\n\n"
             "processor\t: 1\ncpu MHz\t\t: 1e30\n");
  CpuReader reader(tree.root());
  ASSERT_EQ(reader.cpus().size(), 2u);
  EXPECT_EQ(reader.cpus()[0].frequency_mhz, std::numeric_limits<uint64_t>::max());  // cpu1
  EXPECT_EQ(reader.cpus()[1].frequency_mhz, 1800u) << "processor 4294967296 is not cpu0";
}

TEST(CpuReader, MissingFilesGiveNothing) {
  CpuReader reader("/nonexistent");
  reader.refresh();
  EXPECT_EQ(reader.global_usage(), 0.0f);
  EXPECT_TRUE(reader.cpus().empty());
}

}  // namespace
}  // namespace sampler::platform
