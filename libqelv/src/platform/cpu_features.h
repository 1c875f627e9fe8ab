// Instruction-set features that the hand-written kernels need, read once per process
// from CPUID, with XGETBV telling whether the operating system saves the YMM state
// (without that, AVX instructions fault even on a processor that has them).
#pragma once

namespace qelv {

struct CpuFeatures {
  bool avx = false;   // AVX usable: CPUID says so and the OS saves XMM and YMM state
  bool avx2 = false;  // AVX2 usable (implies avx)
  bool fma = false;   // FMA3 usable (implies avx)
};

// Detected on first call; the same value for the rest of the process.
const CpuFeatures& cpu_features();

}  // namespace qelv
