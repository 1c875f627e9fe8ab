/*
 * Checks how rates from parallel kernel runs are refused, returned alone or summed, mostly with
 * fake kernels whose results are known numbers. A kernel is a plain function pointer without a
 * context argument, so the fakes report through globals that the fixture resets before each test.
 * The last test runs the real kernels instead.
 */
#include "cpu/parallel_throughput.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "platform/work_pool.h"

namespace qelv {
namespace {

// Fake kernels: count their calls and the threads they ran on.
std::atomic<int> calls{0};
// Atomic because items on pool threads may count at the same time.
std::atomic<int> calls_off_caller{0};
std::thread::id caller;

double fake_kernel(int32_t duration_ms) {
  ++calls;
  if (std::this_thread::get_id() != caller) ++calls_off_caller;
  return duration_ms == 7 ? 0.1 + 0.2 : 2.5;
}

std::atomic<int> failing_calls{0};
// Whichever item calls first fails, so the test does not depend on scheduling.
double one_item_fails(int32_t) { return failing_calls++ == 0 ? -1.0 : 2.0; }

class ThroughputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    calls = 0;
    calls_off_caller = 0;
    failing_calls = 0;
    caller = std::this_thread::get_id();
  }
};

TEST_F(ThroughputTest, RefusesDurationsAndThreadCountsBelowOne) {
  const struct {
    int32_t duration_ms, threads;
  } refused[] = {{0, 1}, {1000, -1}, {1000, 0}, {-1, 4}, {INT32_MIN, INT32_MIN}};
  for (const auto& c : refused) {
    EXPECT_EQ(run_throughput_test(c.duration_ms, c.threads, fake_kernel), -1.0)
        << c.duration_ms << ", " << c.threads;
    for (auto test : {test_simd_throughput, test_scalar_throughput, test_scalar_int_throughput})
      EXPECT_EQ(test(c.duration_ms, c.threads), -1.0) << c.duration_ms << ", " << c.threads;
  }
  // Speaks for the fake kernel only; the three public tests do not use it.
  EXPECT_EQ(calls, 0);
}

TEST_F(ThroughputTest, OneThreadReturnsTheKernelsResultFromTheCallingThread) {
  EXPECT_EQ(run_throughput_test(7, 1, fake_kernel), 0.1 + 0.2);  // bit for bit
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(calls_off_caller, 0);
}

TEST_F(ThroughputTest, RunsOneItemPerProcessorAtMostAndSumsTheirResults) {
  const uint32_t cpus = logical_processors();
  if (cpus < 2) GTEST_SKIP() << "one processor";
  EXPECT_EQ(run_throughput_test(1, 2, fake_kernel), 5.0);
  EXPECT_EQ(calls, 2);
  calls = 0;
  // Sums of 2.5 are exact in a double, so equality holds for this many items.
  EXPECT_EQ(run_throughput_test(1, INT32_MAX, fake_kernel), 2.5 * cpus);
  EXPECT_EQ(calls, static_cast<int>(cpus));
}

TEST_F(ThroughputTest, AFailedItemEntersTheSumAsMinusOne) {
  if (logical_processors() < 3) GTEST_SKIP() << "fewer than three processors";
  // 2 + 2 - 1 is 3 in any order of addition.
  EXPECT_EQ(run_throughput_test(1, 3, one_item_fails), 2.0 + 2.0 - 1.0);
}

TEST(ThroughputTests, RunTheirKernelsOnOneAndTwoThreads) {
  for (auto test : {test_simd_throughput, test_scalar_throughput, test_scalar_int_throughput}) {
    // One millisecond shortens just the timed part; warm-up and calibration still take 250 ms.
    const double one = test(1, 1);
    EXPECT_GT(one, 0.0);
    EXPECT_TRUE(std::isfinite(one));
    if (logical_processors() > 1) {
      EXPECT_GT(test(1, 2), 0.0);
    }
  }
}

}  // namespace
}  // namespace qelv
