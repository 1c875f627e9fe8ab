// The conversion every GPU figure goes through: truncation toward zero into the signed
// 32-bit range, saturating at both ends, NaN as 0.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace qelv::gpu {

constexpr int32_t saturate_to_i32(double value) {
  if (std::isnan(value)) return 0;
  if (value >= static_cast<double>(std::numeric_limits<int32_t>::max()))
    return std::numeric_limits<int32_t>::max();
  if (value <= static_cast<double>(std::numeric_limits<int32_t>::min()))
    return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

// The pair the GPU tests yield: the key of the device that ran and the figure.
struct GpuOutcome {
  uint64_t device_key;
  int32_t value;
};
inline constexpr GpuOutcome kNoDevice{0, -1};

}  // namespace qelv::gpu
