/*
 * Checks the arithmetic and the message texts of the video-memory test against fixed tables. No
 * device is needed, since the functions take its limits as plain numbers. Beside exact values, the
 * tests check that the ranges end where the buffer ends and that a grid holds enough invocations
 * for its words.
 */
#include "gpu/vram_plan.h"

#include <gtest/gtest.h>

namespace qelv::gpu {
namespace {

TEST(VramBudget, NineTenthsInWhole256MiBBuffers) {
  struct Case {
    uint64_t device_local, budget;
    uint32_t buffers;
  };
  // 8 GiB x 0.9 is 7,730,941,132.8, truncated, and holds 28.8 buffers, so 28. At 256 MiB the tenth
  // held back leaves less than one buffer.
  const Case cases[] = {
      {8ull << 30, 7'730'941'132, 28},
      {256ull << 20, 241'591'910, 0},
      {2ull << 30, 1'932'735'283, 7},  // lavapipe
      {0, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vram_budget(c.device_local), c.budget) << c.device_local;
    EXPECT_EQ(vram_buffer_count(c.budget), c.buffers) << c.device_local;
  }
  // Exactly k buffers when the budget is exactly k x 256 MiB.
  EXPECT_EQ(vram_buffer_count(3 * kVramBufferBytes), 3u);
  // One byte short of the third buffer loses it whole.
  EXPECT_EQ(vram_buffer_count(3 * kVramBufferBytes - 1), 2u);
}

TEST(BindRanges, CoverTheBufferWithinTheRangeLimitOnAlignedOffsets) {
  struct Case {
    uint64_t max_range, alignment;
    std::vector<BindRange> ranges;
  };
  const uint64_t mib = 1 << 20;
  // Offsets and sizes are in bytes but base is in words, so an offset of 128 MiB has base 32 Mi.
  const Case cases[] = {
      {128 * mib, 16, {{0, 128 * mib, 0}, {128 * mib, 128 * mib, 32 * mib}}},  // lavapipe
      {4294967295u, 256, {{0, 256 * mib, 0}}},
      {100 * mib,
       64,
       {{0, 100 * mib, 0}, {100 * mib, 100 * mib, 25 * mib}, {200 * mib, 56 * mib, 50 * mib}}},
      {2, 1, {}},  // not one word
  };
  for (const Case& c : cases) {
    const auto ranges = bind_ranges(kVramBufferBytes, c.max_range, c.alignment);
    // Fatal on a mismatch, because the loop below indexes both lists together.
    ASSERT_EQ(ranges.size(), c.ranges.size()) << c.max_range;
    for (std::size_t i = 0; i < ranges.size(); ++i) {
      EXPECT_EQ(ranges[i].offset, c.ranges[i].offset) << c.max_range << " range " << i;
      EXPECT_EQ(ranges[i].size, c.ranges[i].size) << c.max_range << " range " << i;
      EXPECT_EQ(ranges[i].base, c.ranges[i].base) << c.max_range << " range " << i;
    }
  }
  // A limit that is no multiple of the alignment is rounded down to one: 768-byte ranges.
  const auto odd = bind_ranges(kVramBufferBytes, 1000, 256);
  // 268,435,456 / 768 is 349,525 full ranges with 256 bytes over, which become the last, shorter
  // range.
  ASSERT_EQ(odd.size(), 349'526u);
  EXPECT_EQ(odd[1].offset, 768u);
  EXPECT_EQ(odd[1].base, 192u);
  EXPECT_EQ(odd.back().offset + odd.back().size, kVramBufferBytes);
}

TEST(DispatchGrid, CoversEveryWordWithinBothLimits) {
  struct Case {
    uint64_t words;
    uint32_t max_x, max_y;
    DispatchGrid grid;
  };
  // With three rows allowed, 3 x 65,535 = 196,605 groups are fewer than the 262,144 that
  // 67,108,864 words need, hence {0, 0}.
  const Case cases[] = {
      {33'554'432, 65535, 65535, {43691, 3}},  // 131,072 groups of 256 in three rows
      {67'108'864, 2147483647, 65535, {262144, 1}},
      {256, 65535, 65535, {1, 1}},
      {257, 65535, 65535, {2, 1}},
      {67'108'864, 65535, 3, {0, 0}},  // would need four rows
      {0, 65535, 65535, {0, 0}},
  };
  for (const Case& c : cases) {
    const DispatchGrid g = dispatch_grid(c.words, c.max_x, c.max_y);
    EXPECT_EQ(g.x, c.grid.x) << c.words << " " << c.max_x << " " << c.max_y;
    EXPECT_EQ(g.y, c.grid.y) << c.words << " " << c.max_x << " " << c.max_y;
    if (g.x != 0) {
      // Widened to 64 bits, since two counts multiplied by 256 can pass 32 bits.
      EXPECT_GE(uint64_t{g.x} * g.y * kVramWorkgroupWidth, c.words);
    }
  }
}

TEST(VramLine, ExactTexts) {
  struct Case {
    VramProblem problem;
    uint32_t b, p;
    const char* line;
  };
  // Pattern 0 shows that the hex value is padded to eight digits; patterns 2 and 4 show that the
  // text carries the value and not the index.
  const Case cases[] = {
      {VramProblem::kWriteSet, 0, 0, "[VRAM] Failed to create write descriptor set for buffer 0"},
      {VramProblem::kVerifySet, 12, 0,
       "[VRAM] Failed to create verify descriptor set for buffer 12"},
      {VramProblem::kReset, 3, 4, "[VRAM] Failed to reset result buffer for buffer 3 pattern 4"},
      {VramProblem::kWrite, 27, 1, "[VRAM] Write failed for buffer 27 pattern 1"},
      {VramProblem::kVerify, 5, 2, "[VRAM] Verify failed for buffer 5 pattern 2"},
      {VramProblem::kBadMemory, 3, 2,
       "[VRAM] Bad VRAM detected in buffer 3 with pattern 0xAAAAAAAA"},
      {VramProblem::kBadMemory, 0, 0,
       "[VRAM] Bad VRAM detected in buffer 0 with pattern 0x00000000"},
      {VramProblem::kBadMemory, 1, 4,
       "[VRAM] Bad VRAM detected in buffer 1 with pattern 0xDEADBEEF"},
  };
  for (const Case& c : cases) EXPECT_EQ(vram_line(c.problem, c.b, c.p), c.line);
}

}  // namespace
}  // namespace qelv::gpu
