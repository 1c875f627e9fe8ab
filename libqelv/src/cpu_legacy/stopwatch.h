// The stopwatch that the dependent-chain kernels read once in every turn. It counts in
// units of 100 ns, as the figures it produces have always been computed.
#pragma once

#include <cstdint>

namespace qelv {

struct Stopwatch {
  int64_t duration_ms;
  int64_t start_seconds;
  int64_t start_nanoseconds;
};

Stopwatch start_stopwatch(int32_t duration_ms);

// True while the elapsed time, in whole milliseconds, is below the duration.
bool stopwatch_running_nomul(const Stopwatch& sw);

// Elapsed time in 100 ns ticks since the stopwatch started, as seconds.
double stopwatch_seconds(const Stopwatch& sw, int64_t end_ns);

}  // namespace qelv
