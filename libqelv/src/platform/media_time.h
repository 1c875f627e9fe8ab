// The two clocks of the neural-engine tests: the media clock that times one prediction
// (CACurrentMediaTime; here CLOCK_MONOTONIC_RAW, which no clock adjustment slews), and
// the wall clock that bounds their loops (seconds since the reference date,
// 2001-01-01 00:00:00 UTC).
#pragma once

#include <time.h>

#include "platform/raw_clock.h"

namespace qelv::platform {

inline double CACurrentMediaTime() { return static_cast<double>(to_ns(raw_clock_now())) * 1e-9; }

inline double wallClockSinceReferenceDate() {
  constexpr double kReferenceDateUnix = 978'307'200.0;
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<double>(ts.tv_sec) - kReferenceDateUnix +
         static_cast<double>(ts.tv_nsec) * 1e-9;
}

}  // namespace qelv::platform
