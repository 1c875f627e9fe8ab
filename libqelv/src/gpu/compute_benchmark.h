// Floating-point throughput of one GPU: a shader whose every invocation runs a chain of
// 2,048 dependent fused multiply-adds, dispatched `count` times, in GFLOP/s.
#pragma once

#include <cstdint>
#include <span>

#include "gpu/saturate.h"

namespace qelv::gpu {

// Workgroup width and count from the device's limits.
struct ComputeGrid {
  uint32_t local;
  uint32_t groups;
};
ComputeGrid compute_grid(uint32_t max_invocations, uint32_t max_groups_x);

// count x invocations x 4,096 operations / 1e9 / seconds, saturated.
int32_t gflops(int32_t count, const ComputeGrid& grid, double seconds);

// (device key, GFLOP/s); (0, -1) without a usable device. A count of 0 or less runs no
// dispatch and gives 0.
GpuOutcome test1(int32_t count, uint32_t device_key);

// The same run with another shader of the same interface (one storage buffer of `groups`
// words, workgroup width from specialization constant 1, 4,096 operations an invocation).
GpuOutcome run_compute_benchmark(int32_t count, uint32_t device_key,
                                 std::span<const uint32_t> shader);

}  // namespace qelv::gpu
