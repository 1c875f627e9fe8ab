#include "utc_clock.h"

#include <time.h>

namespace velmora::spool {

Ticks SystemUtcNow() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return kUnixEpochTicks + static_cast<Ticks>(now.tv_sec) * kTicksPerSecond + now.tv_nsec / 100;
}

}  // namespace velmora::spool
