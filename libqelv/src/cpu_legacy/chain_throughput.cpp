/*
 * Each test caps its item count, runs one copy of its kernel per item through parallel_map and
 * adds the returned rates in item order. The SIMD test also builds its input tables first.
 */
#include "cpu_legacy/chain_throughput.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "cpu_legacy/chain_kernels.h"
#include "platform/work_pool.h"

namespace qelv {

SimdTables make_simd_tables() {
  SimdTables t;
  for (int i = 0; i < 1000; ++i) {
    const float x = static_cast<float>(i);
    // The sine and the logarithm are computed in double but narrowed before they are combined, so
    // the last rounding happens in float. For i = 0 this gives a = ln 10 = 2.302585 and b = (1 +
    // 0.5) * 15 = 22.5.
    const float s = static_cast<float>(std::sin(static_cast<double>(x)));
    const float l = static_cast<float>(std::log(static_cast<double>(x + 10.0f)));
    t.a[i] = s * 10.0f + l;
    t.b[i] = static_cast<float>(std::cos(i * 0.25) + 0.5) * 15.0f;
  }
  return t;
}

uint32_t chain_item_count(int32_t threads) {
  // The cast turns a negative count into a huge unsigned one, which the minimum then cuts to the
  // processor count.
  return std::min<uint32_t>(logical_processors(), static_cast<uint32_t>(threads));
}

double sum_in_order(const double* rates, uint32_t n) {
  double sum = 0.0;
  for (uint32_t i = 0; i < n; ++i) sum += rates[i];
  return sum;
}

namespace {

template <typename Kernel>
double run_items(int32_t threads, Kernel kernel) {
  const uint32_t n = chain_item_count(threads);
  std::vector<double> rates = parallel_map<double>(n, [&](std::size_t) { return kernel(); });
  return sum_in_order(rates.data(), n);
}

}  // namespace

double test_float(int32_t duration_ms, int32_t threads) {
  return run_items(threads, [=] { return float_kernel(duration_ms); });
}

double test_integer(int32_t duration_ms, int32_t threads) {
  return run_items(threads, [=] { return integer_kernel(duration_ms); });
}

double test_simd(int32_t duration_ms, int32_t threads) {
  // Built before the items start, so no kernel's timing includes it. Each copy of the lambda holds
  // a reference that keeps the arrays alive.
  auto tables = std::make_shared<const SimdTables>(make_simd_tables());
  return run_items(threads, [=] {
    return simd_kernel_asm_macos(tables->a.data(), tables->b.data(), duration_ms);
  });
}

}  // namespace qelv
