// The three throughput tests: one kernel run per parallel item, the result being the sum
// of the items' rates. -1.0 without running when the duration or the thread count is
// below 1.
#pragma once

#include <cstdint>

namespace qelv {

double test_simd_throughput(int32_t duration_ms, int32_t threads);        // best FP kernel
double test_scalar_throughput(int32_t duration_ms, int32_t threads);      // one-lane FP
double test_scalar_int_throughput(int32_t duration_ms, int32_t threads);  // 64-bit integer

using ThroughputKernel = double (*)(int32_t duration_ms);

// The shared body: min(threads, online logical processors) items; one item runs on the
// calling thread and its result is returned unchanged; more run on the process-wide
// pool and their results are added left to right in item order, -1.0 included.
double run_throughput_test(int32_t duration_ms, int32_t threads, ThroughputKernel kernel);

}  // namespace qelv
