/*
 * Table-driven checks of the four conversions from floating point to integers. Each test lists
 * inputs beside the integers they must give and compares them in one loop, with the input added to
 * a failure message. The rows sit just inside and just outside the limits, where a bare cast would
 * be undefined, and include NaN, infinities and fractions cut toward zero.
 */
#include "saturating.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace sampler {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Floats just below 2^31 are 128 apart, so 2147483520 is the last that fits and the next,
// 2147483648, must clamp.
TEST(Saturating, FloatToI32AtAndBeyondEachBound) {
  const struct {
    float in;
    int32_t out;
  } cases[] = {
      {kNaN, 0},
      {-kNaN, 0},
      {99.9f, 99},
      {-0.7f, 0},
      {-1.5f, -1},
      {2147483520.0f, 2147483520},
      {2147483648.0f, 2147483647},
      {3.0e9f, 2147483647},
      {kInf, 2147483647},
      {-2147483520.0f, -2147483520},
      {-2147483648.0f, -2147483647 - 1},
      {-3.0e9f, -2147483647 - 1},
      {-kInf, -2147483647 - 1},
  };
  for (const auto& c : cases) EXPECT_EQ(to_i32_saturating(c.in), c.out) << c.in;
}

// -0.0f is not less than zero, so it passes the negative guard and reaches the cast, which gives
// 0.
TEST(Saturating, FloatToU32AtAndBeyondEachBound) {
  const struct {
    float in;
    uint32_t out;
  } cases[] = {
      {kNaN, 0},
      {-5.0f, 0},
      {-0.0f, 0},
      {-kInf, 0},
      {0.9f, 0},
      {3.0e9f, 3000000000u},
      {4294967040.0f, 4294967040u},
      {4294967296.0f, 4294967295u},
      {5.0e9f, 4294967295u},
      {kInf, 4294967295u},
  };
  for (const auto& c : cases) EXPECT_EQ(to_u32_saturating(c.in), c.out) << c.in;
}

// 2147483647.9 is already above the limit and becomes 2147483647 before the cast.
TEST(Saturating, DoubleToI32ClampsBeforeTruncating) {
  const struct {
    double in;
    int32_t out;
  } cases[] = {
      {std::nan(""), 0},
      {32.0, 32},
      {-0.7, 0},
      {2147483647.9, 2147483647},
      {2147483648.0, 2147483647},
      {1e300, 2147483647},
      {std::numeric_limits<double>::infinity(), 2147483647},
      {-2147483648.9, -2147483647 - 1},
      {-std::numeric_limits<double>::infinity(), -2147483647 - 1},
  };
  for (const auto& c : cases) EXPECT_EQ(to_i32_saturating(c.in), c.out) << c.in;
}

// Doubles just below 2^64 are 2048 apart, hence the expected 0xfffffffffffff800.
TEST(Saturating, DoubleToU64AtAndBeyondEachBound) {
  const struct {
    double in;
    uint64_t out;
  } cases[] = {
      {std::nan(""), 0},
      {-std::nan(""), 0},
      {-0.0, 0},
      {-0.7, 0},
      {-1e30, 0},
      {-std::numeric_limits<double>::infinity(), 0},
      {2400.9, 2400},
      // The largest double below 2^64.
      {0x1.fffffffffffffp63, 0xfffffffffffff800u},
      {0x1p64, std::numeric_limits<uint64_t>::max()},
      {1e30, std::numeric_limits<uint64_t>::max()},
      {std::numeric_limits<double>::infinity(), std::numeric_limits<uint64_t>::max()},
  };
  for (const auto& c : cases) EXPECT_EQ(to_u64_saturating(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace sampler
