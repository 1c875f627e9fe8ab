/*
 * Checks the edges of the two throughput tests: refused durations, the shortest accepted one, and
 * a failing sink. Figures are only required to be positive, since their size depends on the
 * machine.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "hashing/blake3_throughput.h"
#include "hashing/gzip_throughput.h"
#include "lib/export_guard.h"

namespace qelv {
namespace {

TEST(Throughput, DurationsOfZeroOrLessAreRefused) {
  for (int32_t d : {0, -1, INT32_MIN}) {
    EXPECT_EQ(test1(d), -1.0) << d;
    EXPECT_EQ(test2(d, true), -1.0) << d;
    EXPECT_EQ(test2(d, false), -1.0) << d;
  }
}

TEST(Throughput, HashingForOneMillisecondGivesAPositiveFigure) {
  const double mib_s = test1(1);
  EXPECT_GT(mib_s, 0.0);
  EXPECT_TRUE(std::isfinite(mib_s));
}

// Compressing the corpus outlasts one millisecond, so the check after the first round ends the
// loop.
TEST(Throughput, AShortDurationStillRunsExactlyOneWholeRound) {
  for (bool single_thread : {true, false}) {
    int rounds = 0;
    const double mib_s = test2_with(1, single_thread, [&] {
      ++rounds;
      return std::make_unique<VectorSink>();
    });
    EXPECT_EQ(rounds, 1) << single_thread;
    EXPECT_GT(mib_s, 0.0) << single_thread;
  }
}

class BrokenSink final : public ByteSink {
 public:
  std::size_t write(std::span<const uint8_t>) override { throw std::runtime_error("broken"); }
};

// The same failure is seen twice: as an exception from the direct call, and as -1.0 once
// run_caught stands between, as it does in the exports.
TEST(Throughput, ACompressorFailureBecomesTheFailureValueAtTheExport) {
  auto broken = [] { return std::make_unique<BrokenSink>(); };
  EXPECT_THROW(test2_with(50, true, broken), std::runtime_error);
  EXPECT_EQ(run_caught("b5", [&] { return test2_with(50, false, broken); }), -1.0);
}

}  // namespace
}  // namespace qelv
