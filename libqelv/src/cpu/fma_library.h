// The library-call path of the scalar kernel, for processors without FMA: every step
// is one call of the C library's fmaf, so the accumulators live in memory.
#pragma once

#include <cstdint>

namespace qelv {

inline constexpr int kLibraryAccumulators = 8;

void fma_library_round(float* acc);
void fma_library_turns(float* acc, uint64_t turns);

}  // namespace qelv
