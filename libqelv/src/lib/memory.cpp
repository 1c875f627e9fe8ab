// Exports of the memory latency and copy-bandwidth tests and of the copy kernel.
#include "lib/export_guard.h"
#include "memory/copy_kernel.h"
#include "memory/latency.h"
#include "memory/transfer.h"
#include "qelv.h"

extern "C" {

LatencyResult b6(uint32_t size_kib) noexcept {
  return qelv::run_or_abort("b6", [&] { return qelv::test1(size_kib); });
}

uint32_t b14(uint32_t bytes_per_thread) noexcept {
  return qelv::run_or_abort("b14", [&] { return qelv::test_transfer_mt(bytes_per_thread); });
}

// The kernel throws nothing and checks nothing: the caller keeps to its contract.
void a1(void* dst, const void* src, int64_t count) noexcept { qelv::a(dst, src, count); }

}  // extern "C"
