/*
 * Runs one kernel on several items at once and sums their rates; the three tests differ only in
 * the kernel passed.
 */
#include "cpu/parallel_throughput.h"

#include <algorithm>
#include <vector>

#include "cpu/throughput_kernels.h"
#include "platform/work_pool.h"

namespace qelv {

double run_throughput_test(int32_t duration_ms, int32_t threads, ThroughputKernel kernel) {
  // This must precede the unsigned cast below, where -1 would become 4294967295 and be clamped to
  // the processor count.
  if (duration_ms < 1 || threads < 1) return -1.0;
  // With 8 logical processors, a request for 64 threads gives 8 items.
  const uint32_t n = std::min<uint32_t>(static_cast<uint32_t>(threads), logical_processors());
  // A single item runs directly on the calling thread.
  if (n == 1) return kernel(duration_ms);
  const std::vector<double> rates =
      parallel_map<double>(n, [&](std::size_t) { return kernel(duration_ms); });
  double sum = 0.0;
  for (double r : rates) sum += r;
  return sum;
}

double test_simd_throughput(int32_t duration_ms, int32_t threads) {
  return run_throughput_test(duration_ms, threads, throughput_kernel_best);
}

double test_scalar_throughput(int32_t duration_ms, int32_t threads) {
  return run_throughput_test(duration_ms, threads, throughput_kernel_scalar);
}

double test_scalar_int_throughput(int32_t duration_ms, int32_t threads) {
  return run_throughput_test(duration_ms, threads, throughput_kernel_integer_asm);
}

}  // namespace qelv
