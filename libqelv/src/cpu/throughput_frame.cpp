#include "cpu/throughput_frame.h"

#include <cmath>
#include <limits>

#include "platform/raw_clock.h"

namespace qelv {
namespace {

constexpr int64_t kWarmUpMs = 50;
constexpr int64_t kCalibrationMs = 200;
// The clock is read once per this many calibration turns.
constexpr uint64_t kCalibrationBatch = 4096;

Elapsed elapsed_since(const timespec& start) { return elapsed_between(start, raw_clock_now()); }

}  // namespace

Elapsed elapsed_between(const timespec& start, const timespec& now) {
  const int64_t ns = to_ns(now) - to_ns(start);
  if (ns <= 0) return {0, 0};
  return {ns / 1'000'000'000, ns % 1'000'000'000};
}

uint64_t saturating_turn_count(double turns) {
  if (!(turns > 0.0)) return 0;  // also NaN
  // 2^64 is exactly representable; every double below it converts without overflow.
  if (turns >= 18446744073709551616.0) return std::numeric_limits<uint64_t>::max();
  return static_cast<uint64_t>(turns);
}

uint64_t timed_turns(uint64_t calibration_turns, int32_t duration_ms, double calibration_s) {
  const double d = static_cast<double>(duration_ms);
  return saturating_turn_count(
      (static_cast<double>(calibration_turns) * ((d / 1000.0) / calibration_s)) * 1.015);
}

double throughput_rate(uint64_t turns, double operations_per_turn, double seconds) {
  const double rate = ((static_cast<double>(turns) * operations_per_turn) / seconds) / 1e9;
  return std::isfinite(rate) && rate > 0.0 ? rate : -1.0;
}

double run_throughput_frame(const ThroughputLoop& loop, int32_t duration_ms) {
  const timespec warm_up_start = raw_clock_now();
  while (elapsed_since(warm_up_start).whole_milliseconds() < kWarmUpMs)
    loop.round(loop.accumulators);

  // Running whole batches between clock reads is the same as counting single turns and
  // reading the clock whenever the counter reaches a multiple of the batch.
  const timespec calibration_start = raw_clock_now();
  uint64_t counter = 0;
  do {
    loop.turns(loop.accumulators, kCalibrationBatch);
    counter += kCalibrationBatch;
  } while (elapsed_since(calibration_start).whole_milliseconds() < kCalibrationMs);
  const double calibration_s = elapsed_since(calibration_start).as_seconds();

  const uint64_t n = timed_turns(counter, duration_ms, calibration_s);
  const timespec timed_start = raw_clock_now();
  if (n > 0) loop.turns(loop.accumulators, n);
  loop.settle(loop.accumulators);
  const double seconds = elapsed_since(timed_start).as_seconds();
  return throughput_rate(n, loop.operations_per_turn, seconds);
}

}  // namespace qelv
