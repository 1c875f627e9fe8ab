// test1: BLAKE3 hashing throughput. One unkeyed hasher is fed 16 KiB windows of a random
// buffer of (page size + 16 KiB) bytes, the windows starting at the offsets 0 to
// page size - 1 in one shuffled order that repeats, until the time is up. The hash is
// never finalised. Returns MiB/s of input, or -1.0 for a duration of 0 or less.
#pragma once

#include <cstdint>

namespace qelv {

double test1(int32_t duration_ms);

}  // namespace qelv
