/*
 * Checks the size cap, the rounding of the result and the buffer layout with fixed numbers, then
 * runs the real measurement twice. The measured figure depends on the machine, so those runs check
 * only for zero or more than zero.
 */
#include "memory/transfer.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace qelv {
namespace {

TEST(TransferCopySize, IsCutSoAllBuffersFitTwoGibibytes) {
  EXPECT_EQ(transfer_copy_size(8, 1'000'000'000), 134'217'728u);
  EXPECT_EQ(transfer_copy_size(8, 1'048'576), 1'048'576u);
  EXPECT_EQ(transfer_copy_size(1, UINT32_MAX), 1'073'741'824u);
  // 2,147,483,648 / 30 is 71,582,788.27, and the fraction is dropped so the total stays under the
  // limit.
  EXPECT_EQ(transfer_copy_size(15, UINT32_MAX), 71'582'788u);  // integer division
  EXPECT_EQ(transfer_copy_size(15, 0), 0u);
}

TEST(RoundMbPerS, RoundsHalvesAwayFromZeroWithinTheUnsignedRange) {
  const struct {
    double best;
    uint32_t expected;
  } cases[] = {
      {12'345.5, 12'346},
      {12'345.49, 12'345},
      {0.5, 1},
      {0.49, 0},
      {0.0, 0},
      {-3.0, 0},
      {4'294'967'294.4, 4'294'967'294u},
      {4'294'967'295.0, UINT32_MAX},
      {1e12, UINT32_MAX},
      {__builtin_nan(""), 0},
  };
  // The table covers both sides of a half, both ends of the range and not-a-number, where a plain
  // cast would be undefined.
  for (const auto& c : cases) EXPECT_EQ(round_mb_per_s(c.best), c.expected) << c.best;
}

TEST(ThreadBuf, StartsOnPageBoundariesWithRoomForTheRoundedUpCopy) {
  for (uint64_t copy_size : {0, 100, 4096}) {
    const ThreadBuf buf(copy_size, 4096);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(buf.aligned_source()) % 4096, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(buf.aligned_destination()) % 4096, 0u);
    // The kernel's rounded size plus a spare block: for 100 bytes that is 128 + 64 = 192, against
    // an allocation of 100 + 4096 + 64 = 4260.
    EXPECT_GE(buf.allocation_size(), ((copy_size + 63) / 64) * 64 + 64);
    const auto* src = static_cast<const unsigned char*>(buf.aligned_source());
    const auto* dst = static_cast<const unsigned char*>(buf.aligned_destination());
    EXPECT_EQ(src[0], 1);
    // The last byte shows that the fill covers the whole allocation, slack included, not just the
    // copy size.
    EXPECT_EQ(src[buf.allocation_size() - 1], 1);
    EXPECT_EQ(dst[buf.allocation_size() - 1], 0);
  }
}

// Each of these runs five 400 ms trials on every physical core.
TEST(TestTransferMt, ZeroBytesPerThreadCountsNothing) { EXPECT_EQ(test_transfer_mt(0), 0u); }

TEST(TestTransferMt, CopiesARoundedUpSizeAndReportsAFigure) {
  // 100 bytes make the kernel move 128 per copy; only the 100 are counted.
  EXPECT_GT(test_transfer_mt(100), 0u);
}

}  // namespace
}  // namespace qelv
