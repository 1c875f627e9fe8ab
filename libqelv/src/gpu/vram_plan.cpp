/*
 * Works out the sizes for the video-memory test with plain arithmetic and no Vulkan calls. The
 * budget gives the buffer count, bind_ranges() cuts a buffer into bindable parts, and
 * dispatch_grid() sizes the workgroups for one part's words. An empty list or {0, 0} tells the
 * caller that there is no usable plan. vram_line() words the problems.
 */
#include "gpu/vram_plan.h"

#include <algorithm>
#include <cstdio>
#include <numeric>

namespace qelv::gpu {

uint64_t vram_budget(uint64_t device_local_bytes) {
  return static_cast<uint64_t>(static_cast<double>(device_local_bytes) * 0.9);
}

uint32_t vram_buffer_count(uint64_t budget) {
  return static_cast<uint32_t>(budget / kVramBufferBytes);
}

std::vector<BindRange> bind_ranges(uint64_t buffer_bytes, uint64_t max_range, uint64_t alignment) {
  // An alignment of 0 counts as 1, since lcm(0, 4) is 0 and the next line divides by it.
  const uint64_t step = std::lcm(alignment == 0 ? 1 : alignment, uint64_t{4});
  const uint64_t chunk = std::min(buffer_bytes, max_range) / step * step;
  std::vector<BindRange> ranges;
  if (chunk == 0) return ranges;
  // The last range takes what is left: 256 MiB in 100 MiB chunks gives 100, 100 and 56.
  for (uint64_t offset = 0; offset < buffer_bytes; offset += chunk)
    ranges.push_back(
        {offset, std::min(chunk, buffer_bytes - offset), static_cast<uint32_t>(offset / 4)});
  return ranges;
}

DispatchGrid dispatch_grid(uint64_t words, uint32_t max_x, uint32_t max_y) {
  const uint64_t groups = (words + kVramWorkgroupWidth - 1) / kVramWorkgroupWidth;
  if (groups == 0 || max_x == 0) return {0, 0};
  // Rows needed at full width: 131,072 groups at 65,535 a row make 3, and x then becomes 131,072 /
  // 3 rounded up, 43,691.
  const uint64_t y = (groups + max_x - 1) / max_x;
  if (y > max_y) return {0, 0};
  // As square as the rows allow, so few invocations fall past the end.
  return {static_cast<uint32_t>((groups + y - 1) / y), static_cast<uint32_t>(y)};
}

std::string vram_line(VramProblem problem, uint32_t b, uint32_t p) {
  char line[128];
  switch (problem) {
    case VramProblem::kWriteSet:
      std::snprintf(line, sizeof line, "[VRAM] Failed to create write descriptor set for buffer %u",
                    b);
      break;
    case VramProblem::kVerifySet:
      std::snprintf(line, sizeof line,
                    "[VRAM] Failed to create verify descriptor set for buffer %u", b);
      break;
    case VramProblem::kReset:
      std::snprintf(line, sizeof line,
                    "[VRAM] Failed to reset result buffer for buffer %u pattern %u", b, p);
      break;
    case VramProblem::kWrite:
      std::snprintf(line, sizeof line, "[VRAM] Write failed for buffer %u pattern %u", b, p);
      break;
    case VramProblem::kVerify:
      std::snprintf(line, sizeof line, "[VRAM] Verify failed for buffer %u pattern %u", b, p);
      break;
    case VramProblem::kBadMemory:
      // The modulo keeps the lookup inside the table whatever p is.
      std::snprintf(line, sizeof line, "[VRAM] Bad VRAM detected in buffer %u with pattern 0x%08X",
                    b, kVramPatterns[p % std::size(kVramPatterns)]);
      break;
  }
  return line;
}

}  // namespace qelv::gpu
