#include "saturating.h"

#include <cmath>
#include <limits>

namespace sampler {

int32_t to_i32_saturating(float value) {
  if (std::isnan(value)) return 0;
  if (value <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
  // 2147483520 is the largest float below 2^31; anything above it does not fit.
  if (value > 2147483520.0f) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(value);
}

uint32_t to_u32_saturating(float value) {
  if (std::isnan(value) || value < 0.0f) return 0;
  // 4294967040 is the largest float below 2^32.
  if (value > 4294967040.0f) return std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(value);
}

int32_t to_i32_saturating(double value) {
  if (std::isnan(value)) return 0;
  if (value < -2147483648.0) value = -2147483648.0;
  if (value > 2147483647.0) value = 2147483647.0;
  return static_cast<int32_t>(value);
}

uint64_t to_u64_saturating(double value) {
  if (std::isnan(value) || value < 0.0) return 0;
  // 2^64 itself does not fit; every double below it does.
  if (value >= 0x1p64) return std::numeric_limits<uint64_t>::max();
  return static_cast<uint64_t>(value);
}

}  // namespace sampler
