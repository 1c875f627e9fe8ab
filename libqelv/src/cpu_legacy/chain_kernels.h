// The dependent-chain CPU kernels: each runs one strictly serial chain of arithmetic,
// reading the stopwatch once per turn, until the requested time is over, and returns
// its operations per second. The turn loops are hand-written assembly
// (chain_kernels.S) so that nothing is fused, reordered, unrolled or vectorised, and the
// float and SIMD state makes a round trip through memory in every turn.
//
// The loops use VEX-encoded instructions: callers check cpu_features().avx first.
#pragma once

#include <cstdint>

namespace qelv {

// Chain states as the assembly loops see them in memory.
struct FloatChainState {
  double a, b, c, d, t, turns;
};
struct IntegerChainState {
  int64_t x, y, z;
  double turns;
};
struct alignas(16) SimdChainState {
  float m1[4], v[4], m2[4];
  double turns;
};

using ChainRunning = bool (*)(void* context);

extern "C" {
// Each loop calls running(context) before every turn and stops when it returns false.
void float_chain_run(FloatChainState* state, ChainRunning running, void* context);
void integer_chain_run(IntegerChainState* state, ChainRunning running, void* context);
void simd_chain_run(SimdChainState* state, ChainRunning running, void* context);
}

FloatChainState float_chain_start();
IntegerChainState integer_chain_start();
// m1 = A[0..3], v = B[0..3], m2 = B[2..5].
SimdChainState simd_chain_start(const float* table_a, const float* table_b);

double float_kernel_asm_macos(int32_t duration_ms);
double integer_kernel_asm_macos(int32_t duration_ms);
double simd_kernel_asm_macos(const float* table_a, const float* table_b, int32_t duration_ms);

double float_kernel(int32_t duration_ms);
double integer_kernel(int32_t duration_ms);

}  // namespace qelv
