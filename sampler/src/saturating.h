// Saturating conversions from measured floating-point values to the integers the
// records carry. NaN gives 0; out-of-range values clamp; no out-of-range cast happens.
#pragma once

#include <cstdint>

namespace sampler {

int32_t to_i32_saturating(float value);
uint32_t to_u32_saturating(float value);
int32_t to_i32_saturating(double value);
uint64_t to_u64_saturating(double value);

}  // namespace sampler
