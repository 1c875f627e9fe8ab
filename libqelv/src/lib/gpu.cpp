// Exports of the GPU tests and the GPU device information. No usable device comes back
// as the failure value; anything else that goes wrong ends the process.
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "gpu/compute_benchmark.h"
#include "gpu/device_info.h"
#include "gpu/fill_bandwidth.h"
#include "gpu/vram_check.h"
#include "lib/export_guard.h"
#include "qelv.h"

namespace {

GpuTestResult value_first(const qelv::gpu::GpuOutcome& outcome) {
  return GpuTestResult{outcome.value, 0, outcome.device_key};
}

// A heap copy the caller owns and releases with free(); the library never frees it.
char* heap_copy(const std::string& text) {
  auto* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (copy == nullptr) throw std::bad_alloc();
  std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

}  // namespace

extern "C" {

GpuTestResult b1(int32_t count, uint32_t device_key) noexcept {
  return qelv::run_or_abort("b1", [&] { return value_first(qelv::gpu::test1(count, device_key)); });
}

GpuTestResult b2(uint32_t device_key) noexcept {
  return qelv::run_or_abort("b2", [&] { return value_first(qelv::gpu::test2(device_key)); });
}

GpuTestResult b3(uint32_t device_key) noexcept {
  return qelv::run_or_abort("b3", [&] { return value_first(qelv::gpu::test3(device_key)); });
}

GpuTestResult b7(int32_t duration_ms, uint32_t device_key) noexcept {
  return qelv::run_or_abort("b7",
                            [&] { return value_first(qelv::gpu::test4(duration_ms, device_key)); });
}

char* c2(void) noexcept {
  return qelv::run_or_abort("c2", [] { return heap_copy(qelv::gpu::primary_device_info()); });
}

char* c3(void) noexcept {
  return qelv::run_or_abort("c3", [] { return heap_copy(qelv::gpu::all_device_info()); });
}

}  // extern "C"
