// The video-memory test: up to nine tenths of the device-local memory in 256 MiB buffers,
// five index-dependent patterns written by one shader and verified by another, in whole
// passes until the time is up. Problems are reported as "[VRAM]" lines.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "gpu/saturate.h"

namespace qelv::gpu {

class Buffer;

struct VramHooks {
  // Receives each "[VRAM]" line, without its line break; standard output when empty.
  std::function<void(const std::string& line)> print;
  // Called after buffer b holds pattern index p and before it is verified (tests use it to
  // look at the words or spoil one).
  std::function<void(uint32_t b, uint32_t p, Buffer& buffer)> after_write;
};

// (device key, elapsed milliseconds) after every pass verified; value 0 after a problem,
// -1 when the test cannot start, (0, -1) without a usable device. A duration of 1 runs
// exactly one pass, 0 or less none.
GpuOutcome run_vram_check(int32_t duration_ms, uint32_t device_key, const VramHooks& hooks);
GpuOutcome test4(int32_t duration_ms, uint32_t device_key);

}  // namespace qelv::gpu
