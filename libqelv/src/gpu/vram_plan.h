// The arithmetic of the video-memory test: how many 256 MiB buffers the budget holds, how
// each buffer is bound in ranges the device accepts, the workgroup grid that covers a
// range within the device's workgroup-count limits, and the "[VRAM]" lines.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qelv::gpu {

inline constexpr uint64_t kVramBufferBytes = 268'435'456;  // 256 MiB
inline constexpr uint32_t kVramBufferWords = 67'108'864;
inline constexpr uint32_t kVramWorkgroupWidth = 256;  // fixed in both shaders
inline constexpr uint32_t kVramPatterns[] = {0x00000000, 0xFFFFFFFF, 0xAAAAAAAA, 0x55555555,
                                             0xDEADBEEF};

// Nine tenths of the device-local bytes, truncated.
uint64_t vram_budget(uint64_t device_local_bytes);
// Buffer k (from 1) is made while k x 256 MiB fits the budget.
uint32_t vram_buffer_count(uint64_t budget);

// One part of a test buffer bound as a descriptor: bytes from `offset`, whose first word is
// element `base` of the whole buffer.
struct BindRange {
  uint64_t offset;
  uint64_t size;
  uint32_t base;
};
// The buffer cut into ranges of at most `max_range` bytes, each starting at a multiple of
// `alignment` and of 4 bytes. Empty when not even one word fits a range.
std::vector<BindRange> bind_ranges(uint64_t buffer_bytes, uint64_t max_range, uint64_t alignment);

// Workgroups of 256 in x and y covering `words` invocations, each count within its limit;
// {0, 0} when the limits cannot hold them.
struct DispatchGrid {
  uint32_t x;
  uint32_t y;
};
DispatchGrid dispatch_grid(uint64_t words, uint32_t max_x, uint32_t max_y);

// Push constants of both shaders: the pattern, the words in the bound range and the
// range's first element in the whole buffer.
struct VramPushConstants {
  uint32_t pattern;
  uint32_t size;
  uint32_t base;
};
static_assert(sizeof(VramPushConstants) == 12);

enum class VramProblem { kWriteSet, kVerifySet, kReset, kWrite, kVerify, kBadMemory };
// The line for a problem in buffer b with pattern index p (without the line break).
std::string vram_line(VramProblem problem, uint32_t b, uint32_t p);

}  // namespace qelv::gpu
