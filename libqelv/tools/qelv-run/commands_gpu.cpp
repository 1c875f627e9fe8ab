#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "command.h"
#include "qelv.h"

namespace qelv_run {
namespace {

void print_result(const GpuTestResult& r) {
  std::printf("{\"value\":%" PRId32 ",\"device_key\":%" PRIu64 "}\n", r.value, r.device_key);
}

int compute(void* symbol, const Args& a) {
  print_result(as<GpuTestResult (*)(int32_t, uint32_t)>(symbol)(a.i32(0), a.u32(1)));
  return 0;
}

int fill(void* symbol, const Args& a) {
  print_result(as<GpuTestResult (*)(uint32_t)>(symbol)(a.u32(0)));
  return 0;
}

// The JSON text exactly as the export returned it, then freed: the caller owns it.
int device_info(void* symbol, const Args&) {
  char* text = as<char* (*)()>(symbol)();
  std::printf("%s\n", text);
  std::free(text);
  return 0;
}

const Registration registration{
    {"b1", "count device_key", compute},
    {"b2", "device_key", fill},
    {"b3", "device_key", fill},
    {"b7", "duration_ms device_key", compute},
    {"c2", "", device_info},
    {"c3", "", device_info},
};

}  // namespace
}  // namespace qelv_run
