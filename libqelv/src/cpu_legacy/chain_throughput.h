// The three dependent-chain CPU tests: one timed kernel per parallel item on the
// process-wide pool, the result being the sum of the items' rates. Callers have already
// refused durations and thread counts of 0 or less.
#pragma once

#include <array>
#include <cstdint>

namespace qelv {

struct SimdTables {
  std::array<float, 1000> a;
  std::array<float, 1000> b;
};

SimdTables make_simd_tables();

// min(online logical processors, threads), compared as unsigned 32-bit values.
uint32_t chain_item_count(int32_t threads);

// Sums the rates left to right, in item order.
double sum_in_order(const double* rates, uint32_t n);

double test_float(int32_t duration_ms, int32_t threads);
double test_integer(int32_t duration_ms, int32_t threads);
double test_simd(int32_t duration_ms, int32_t threads);

}  // namespace qelv
