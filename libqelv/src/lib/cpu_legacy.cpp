// Exports of the dependent-chain CPU tests.
#include "cpu_legacy/chain_throughput.h"
#include "lib/export_guard.h"
#include "platform/cpu_features.h"
#include "qelv.h"

namespace {

// The kernels are VEX-encoded: without usable AVX they would fault, so the test does
// not run and reports its failure value instead.
template <typename Test>
double run_chain_test(const char* name, int32_t duration_ms, int32_t threads, Test test) {
  return qelv::run_caught(name, [&] {
    if (duration_ms <= 0 || threads <= 0) return -1.0;
    if (!qelv::cpu_features().avx) return -1.0;
    return test(duration_ms, threads);
  });
}

}  // namespace

extern "C" {

double b8(int32_t duration_ms, int32_t threads) noexcept {
  return run_chain_test("b8", duration_ms, threads, qelv::test_simd);
}

double b9(int32_t duration_ms, int32_t threads) noexcept {
  return run_chain_test("b9", duration_ms, threads, qelv::test_float);
}

double b10(int32_t duration_ms, int32_t threads) noexcept {
  return run_chain_test("b10", duration_ms, threads, qelv::test_integer);
}

}  // extern "C"
