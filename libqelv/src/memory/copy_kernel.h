// The streaming copy kernel: 64 bytes per turn, loaded as four aligned 16-byte vectors
// and written with four non-temporal stores, the source prefetched 256 and 288 bytes
// ahead with the non-temporal hint. The loop runs at least once and ends without a
// store fence, so it moves whole 64-byte blocks: count rounded up to a multiple of 64,
// and one block for a count of 0 or less.
//
// It checks nothing: both addresses must be 16-byte aligned and both regions must hold
// the rounded-up count.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qelv {

inline constexpr std::ptrdiff_t PREFETCH_DISTANCE = 256;

void a(void* dst, const void* src, int64_t count);

}  // namespace qelv
