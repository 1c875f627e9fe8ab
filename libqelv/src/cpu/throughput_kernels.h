// The throughput kernels: many independent accumulators, each step one fused
// multiply-add (or one integer multiply and one add), run in the calibrated frame of
// throughput_frame.h. Each returns its rate in 10^9 operations per second, or -1.0.
//
// The FMA and AVX2 loops are assembly built apart from the rest and are entered only
// when cpu_features() reports their instruction sets usable; called on a processor
// without them, a kernel returns -1.0 instead of faulting.
#pragma once

#include <cstdint>

#include "platform/cpu_features.h"

namespace qelv {

double throughput_kernel_avx2_fma(int32_t duration_ms);     // 14 x 8 lanes
double throughput_kernel_sse_fma(int32_t duration_ms);      // 14 x 4 lanes
double throughput_kernel_scalar_fma(int32_t duration_ms);   // 10 scalars
double throughput_kernel_integer_asm(int32_t duration_ms);  // 10 x uint64_t
// The 10-accumulator FMA kernel when FMA is usable, else 8 accumulators stepped by
// calls of the C library's fmaf.
double throughput_kernel_scalar(int32_t duration_ms);
// The widest floating-point kernel the processor supports.
double throughput_kernel_best(int32_t duration_ms);

enum class ThroughputKernelKind { avx2_fma, sse_fma, scalar_fma, scalar_library, integer };

// The choices of throughput_kernel_best and throughput_kernel_scalar for given features.
ThroughputKernelKind best_kernel_for(const CpuFeatures& features);
ThroughputKernelKind scalar_kernel_for(const CpuFeatures& features);

// Runs the kernel of that kind; -1.0 when its instruction sets are not usable here.
double run_throughput_kernel(ThroughputKernelKind kind, int32_t duration_ms);

// One kernel's accumulators and loops, for the frame and for tests that step them.
struct KernelShape {
  int accumulators;
  int lanes;
  double operations_per_turn;  // 16 rounds x accumulators x lanes x 2
};
KernelShape kernel_shape(ThroughputKernelKind kind);

// Accumulator storage large enough for every kernel (14 x 8 floats or 10 x uint64_t).
struct alignas(32) Accumulators {
  union {
    float f[14 * 8];
    uint64_t u[10];
  };
};
// The kernel's start values: 1.00, 1.01, ... per accumulator (in every lane), or the
// integer kernel's 1, 3, 5, 7, 11, 13, 17, 19, 23, 29.
Accumulators start_accumulators(ThroughputKernelKind kind);
// Runs `n` turns of the kernel's loop on `acc` (the caller has checked the features).
void run_kernel_turns(ThroughputKernelKind kind, Accumulators& acc, uint64_t n);

inline constexpr float kFmaMultiplier = 1.0000001f;  // 1 + 2^-23
inline constexpr float kFmaAddend = 1e-7f;
inline constexpr uint64_t kIntegerMultiplier = 0x100000001B3;
inline constexpr uint64_t kIntegerAddend = 0x9E3779B9;

}  // namespace qelv
