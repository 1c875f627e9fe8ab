// Built with -fno-builtin-fmaf so that the compiler emits a real call for every step
// instead of an inline instruction or a vectorised loop.
#include "cpu/fma_library.h"

#include <cmath>

#include "cpu/throughput_kernels.h"

namespace qelv {

void fma_library_round(float* acc) {
  for (int i = 0; i < kLibraryAccumulators; ++i) acc[i] = fmaf(acc[i], kFmaMultiplier, kFmaAddend);
}

void fma_library_turns(float* acc, uint64_t turns) {
  for (uint64_t t = 0; t < turns; ++t)
    for (int r = 0; r < 16; ++r) fma_library_round(acc);
}

}  // namespace qelv
