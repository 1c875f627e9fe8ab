// The conversions of the GPU figures and the compute grid, at their edges.
#include "gpu/saturate.h"

#include <gtest/gtest.h>

#include <limits>

#include "gpu/compute_benchmark.h"
#include "gpu/fill_bandwidth.h"

namespace qelv::gpu {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// 2147483646.9 lies just below the upper bound, so it takes the cast and loses its fraction, while
// 2147483647.0 already meets the clamp. The lowest value is spelled -2147483647 - 1 because the
// literal 2147483648 does not fit an int.
TEST(SaturateToI32, TruncatesTowardZeroAndClampsBothEnds) {
  struct Case {
    double in;
    int32_t out;
  };
  const Case cases[] = {
      {0.0, 0},
      {1.99, 1},
      {-1.99, -1},
      {2147483646.9, 2147483646},
      {2147483647.0, 2147483647},
      {3e9, 2147483647},
      {kInf, 2147483647},
      {-2147483648.0, -2147483647 - 1},
      {-3e9, -2147483647 - 1},
      {-kInf, -2147483647 - 1},
      {std::numeric_limits<double>::quiet_NaN(), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(saturate_to_i32(c.in), c.out) << c.in;
}

TEST(ComputeGrid, FollowsTheDeviceLimits) {
  struct Case {
    uint32_t invocations, groups_x;
    ComputeGrid grid;
  };
  // Where the group limit is huge, the expected count stops at 4,096 times the local size: 256 x
  // 4,096 = 1,048,576 and 64 x 4,096 = 262,144.
  const Case cases[] = {
      {1024, 65535, {256, 65535}},
      {1024, 2147483647, {256, 1048576}},
      {64, 2147483647, {64, 262144}},
      {64, 1000, {64, 1000}},
  };
  for (const Case& c : cases) {
    const ComputeGrid g = compute_grid(c.invocations, c.groups_x);
    EXPECT_EQ(g.local, c.grid.local) << c.invocations << " " << c.groups_x;
    EXPECT_EQ(g.groups, c.grid.groups) << c.invocations << " " << c.groups_x;
  }
}

TEST(Figures, SaturateAndHandleZeroTime) {
  // 65,535 x 256 invocations x 4,096 operations once in a second: 68.7 GFLOP/s.
  EXPECT_EQ(gflops(1, {256, 65535}, 1.0), 68);
  EXPECT_EQ(gflops(1, {256, 65535}, 1e-12), 2147483647);
  EXPECT_EQ(gflops(0, {256, 65535}, 0.0), 0);  // 0 / 0
  EXPECT_EQ(mib_per_second(50 * kFillBufferBytes, 2.0), 12800);
  // Positive bytes over zero seconds give infinity, which saturates, unlike the 0 / 0 above, which
  // is NaN and becomes 0.
  EXPECT_EQ(mib_per_second(50 * kFillBufferBytes, 0.0), 2147483647);
}

}  // namespace
}  // namespace qelv::gpu
