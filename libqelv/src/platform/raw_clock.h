// The raw monotonic clock (CLOCK_MONOTONIC_RAW: no NTP slewing), read through the vDSO.
#pragma once

#include <time.h>

#include <cstdint>

namespace qelv {

inline timespec raw_clock_now() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC_RAW, &ts);
  return ts;
}

inline int64_t to_ns(const timespec& ts) {
  return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + static_cast<int64_t>(ts.tv_nsec);
}

}  // namespace qelv
