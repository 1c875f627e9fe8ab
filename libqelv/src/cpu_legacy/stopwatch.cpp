/*
 * Times a kernel against the raw clock, cutting elapsed nanoseconds to whole 100 ns ticks before
 * deriving milliseconds or seconds.
 */
#include "cpu_legacy/stopwatch.h"

#include "platform/raw_clock.h"

namespace qelv {
namespace {

int64_t start_ns(const Stopwatch& sw) {
  return sw.start_seconds * 1'000'000'000 + sw.start_nanoseconds;
}

int64_t ticks_100ns(int64_t elapsed_ns) {
  // Scales in double and then truncates, so 250 ns gives 2 ticks.
  return static_cast<int64_t>(static_cast<double>(elapsed_ns) * 0.01);
}

}  // namespace

Stopwatch start_stopwatch(int32_t duration_ms) {
  const timespec now = raw_clock_now();
  return {duration_ms, static_cast<int64_t>(now.tv_sec), static_cast<int64_t>(now.tv_nsec)};
}

bool stopwatch_running_nomul(const Stopwatch& sw) {
  const int64_t elapsed_ns = to_ns(raw_clock_now()) - start_ns(sw);
  // Rounds down: 1,999,999 ns is 19,999 ticks or 1 ms, so a 2 ms stopwatch still runs.
  const int64_t elapsed_ms = ticks_100ns(elapsed_ns) / 10'000;
  return elapsed_ms < sw.duration_ms;
}

double stopwatch_seconds(const Stopwatch& sw, int64_t end_ns) {
  return static_cast<double>(ticks_100ns(end_ns - start_ns(sw))) / 10'000'000.0;
}

}  // namespace qelv
