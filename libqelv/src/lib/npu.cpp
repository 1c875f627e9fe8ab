// Exports of the neural-engine tests. Their failures come back inside the JSON texts; an
// internal failure that escapes them ends the process.
#include "lib/export_guard.h"
#include "npu/npu_entries.h"
#include "qelv.h"

extern "C" {

char* d3(const char* model_path, double seconds) noexcept {
  return qelv::run_or_abort("d3", [&] { return qelv::npu::npu_test_tops(model_path, seconds); });
}

char* d2(const char* model_path, double seconds) noexcept {
  return qelv::run_or_abort("d2", [&] { return qelv::npu::npu_test_latency(model_path, seconds); });
}

void d2_free(char* text) noexcept { qelv::npu::npu_free_string(text); }

}  // extern "C"
