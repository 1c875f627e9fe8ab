#include "cpu/throughput_frame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/raw_clock.h"

namespace qelv {
namespace {

TEST(SaturatingTurnCount, ClampsToTheUnsignedRange) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const uint64_t max = std::numeric_limits<uint64_t>::max();
  const struct {
    double turns;
    uint64_t expected;
  } cases[] = {
      {nan, 0},
      {-inf, 0},
      {-1.0, 0},
      {0.0, 0},
      {0.999, 0},
      {1.5, 1},
      {12345.9, 12345},
      {9223372036854775808.0, 1ull << 63},
      {18446744073709549568.0, 18446744073709549568ull},  // the largest double below 2^64
      {18446744073709551616.0, max},
      {1e30, max},
      {inf, max},
  };
  for (const auto& c : cases) EXPECT_EQ(saturating_turn_count(c.turns), c.expected) << c.turns;
}

TEST(TimedTurns, ScalesTheCalibrationToTheDurationWithMargin) {
  EXPECT_EQ(timed_turns(4096, 1000, 0.2), 20787u);  // 4096 x 5 x 1.015 = 20787.2
  EXPECT_EQ(timed_turns(8192, 100, 0.25), 3325u);   // 8192 x 0.4 x 1.015 = 3325.952
  EXPECT_EQ(timed_turns(4096, 0, 0.2), 0u);
  EXPECT_EQ(timed_turns(4096, -5, 0.2), 0u);
  EXPECT_EQ(timed_turns(4096, 1000, 0.0), std::numeric_limits<uint64_t>::max());
}

TEST(ThroughputRate, IsGigaOperationsPerSecondOrMinusOne) {
  EXPECT_DOUBLE_EQ(throughput_rate(1'000'000, 3584.0, 2.0), 1.792);
  EXPECT_DOUBLE_EQ(throughput_rate(1, 320.0, 1e-6), 0.32);
  EXPECT_EQ(throughput_rate(0, 3584.0, 0.5), -1.0);   // nothing ran
  EXPECT_EQ(throughput_rate(0, 3584.0, 0.0), -1.0);   // 0 / 0
  EXPECT_EQ(throughput_rate(10, 3584.0, 0.0), -1.0);  // infinite
}

TEST(Elapsed, NeverGoesBelowZeroAndTruncatesMilliseconds) {
  const timespec start{5, 900'000'000};
  const Elapsed e = elapsed_between(start, timespec{7, 899'999'999});
  EXPECT_EQ(e.seconds, 1);
  EXPECT_EQ(e.nanoseconds, 999'999'999);
  EXPECT_EQ(e.whole_milliseconds(), 1999);
  EXPECT_DOUBLE_EQ(e.as_seconds(), 1.999999999);
  const Elapsed backwards = elapsed_between(start, timespec{5, 0});
  EXPECT_EQ(backwards.seconds, 0);
  EXPECT_EQ(backwards.nanoseconds, 0);
}

// A loop that does no arithmetic but records how the frame drives it. Times are read from
// the frame's own clock, so the frame's intervals can be bounded without drift between
// clocks.
struct Recorder {
  uint64_t rounds = 0;
  uint64_t calibration_turns = 0;
  uint64_t timed_turns = 0;
  int turns_calls_after_timed = 0;
  bool timed_started = false;
  bool settled_after_timed = false;
  int64_t last_round_ns = 0;
  int64_t first_turns_ns = 0;
  int64_t timed_ns = 0;
};

ThroughputLoop recording_loop(Recorder& r) {
  return {
      &r,
      [](void* p) {
        auto& r = *static_cast<Recorder*>(p);
        ++r.rounds;
        r.last_round_ns = to_ns(raw_clock_now());
      },
      [](void* p, uint64_t n) {
        auto& r = *static_cast<Recorder*>(p);
        if (r.calibration_turns == 0) r.first_turns_ns = to_ns(raw_clock_now());
        // Calibration runs batches of 4,096; anything else is the timed run.
        if (n == 4096 && !r.timed_started) {
          r.calibration_turns += n;
        } else {
          if (r.timed_started) ++r.turns_calls_after_timed;
          r.timed_started = true;
          r.timed_turns = n;
          r.timed_ns = to_ns(raw_clock_now());
        }
      },
      [](const void* p) {
        auto& r = *static_cast<Recorder*>(const_cast<void*>(p));
        r.settled_after_timed = r.timed_started;
      },
      100.0,
  };
}

TEST(ThroughputFrame, WarmsUpCalibratesInBatchesAndSizesTheTimedRun) {
  Recorder r;
  const int64_t start_ns = to_ns(raw_clock_now());
  const double rate = run_throughput_frame(recording_loop(r), 1000);
  const int64_t end_ns = to_ns(raw_clock_now());

  EXPECT_GT(r.rounds, 0u);
  // The warm-up lies between the start and the first calibration batch; the calibration
  // starts after the last warm-up round, and both are at least their length.
  EXPECT_GE(r.first_turns_ns - start_ns, 50'000'000);
  EXPECT_GE(end_ns - r.last_round_ns, 200'000'000);
  ASSERT_GT(r.calibration_turns, 0u);
  EXPECT_EQ(r.calibration_turns % 4096, 0u);
  // n = counter x (1 s / c) x 1.015, rounded down, where the calibration c is at least
  // 200 ms and lies between the last warm-up round and the timed run's start.
  const double ratio = static_cast<double>(r.timed_turns) / r.calibration_turns;
  EXPECT_LE(ratio, 5.0 * 1.015);
  const double longest_calibration_s = (r.timed_ns - r.last_round_ns) / 1e9;
  EXPECT_GE(r.timed_turns + 1.0, r.calibration_turns * 1.015 / longest_calibration_s);
  EXPECT_EQ(r.turns_calls_after_timed, 0);
  EXPECT_TRUE(r.settled_after_timed);
  EXPECT_GT(rate, 0.0);
  EXPECT_TRUE(std::isfinite(rate));
}

}  // namespace
}  // namespace qelv
