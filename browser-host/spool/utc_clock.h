// The wall clock the spool and the status checks read, as a value that tests
// replace with a fixed instant.
#pragma once

#include <functional>

#include "date_time.h"

namespace velmora::spool {

// Returns the current UTC time in ticks (see date_time.h).
using UtcClock = std::function<Ticks()>;

// The machine's real-time clock.
Ticks SystemUtcNow();

}  // namespace velmora::spool
