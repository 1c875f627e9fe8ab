// Exports of the throughput tests.
#include "cpu/parallel_throughput.h"
#include "lib/export_guard.h"
#include "qelv.h"

extern "C" {

// An exception leaving a noexcept function would end the process, so the call goes through
// run_caught, which turns a failure into -1.0. Both arguments are passed on as given; no range is
// applied here.
double b11(int32_t duration_ms, int32_t threads) noexcept {
  return qelv::run_caught("b11", [&] { return qelv::test_simd_throughput(duration_ms, threads); });
}

double b12(int32_t duration_ms, int32_t threads) noexcept {
  return qelv::run_caught("b12",
                          [&] { return qelv::test_scalar_throughput(duration_ms, threads); });
}

double b13(int32_t duration_ms, int32_t threads) noexcept {
  return qelv::run_caught("b13",
                          [&] { return qelv::test_scalar_int_throughput(duration_ms, threads); });
}

}  // extern "C"
