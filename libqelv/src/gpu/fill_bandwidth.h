// Buffer-fill bandwidth of one GPU: a 512 MiB buffer filled with one repeated word again
// and again by the transfer command, in host-visible (test2) or device-only (test3)
// memory, in MiB/s.
#pragma once

#include <cstdint>

#include "gpu/memory_placement.h"
#include "gpu/saturate.h"

namespace qelv::gpu {

inline constexpr uint64_t kFillBufferBytes = 536'870'912;

// bytes / seconds / MiB, saturated (a zero time gives the largest value).
int32_t mib_per_second(uint64_t bytes, double seconds);

// (device key, MiB/s); (0, -1) without a usable device.
GpuOutcome fill_test(uint32_t device_key, Placement placement, int passes);
GpuOutcome test2(uint32_t device_key);  // host-visible, 50 passes
GpuOutcome test3(uint32_t device_key);  // device-only, 150 passes

}  // namespace qelv::gpu
