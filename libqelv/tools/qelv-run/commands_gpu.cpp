/*
 * Runs the GPU exports and prints what they return, either a value with its device key as one JSON
 * object or a text the export has already formatted. Runners are shared by argument list, not by
 * kind of test, so an export with a different signature needs another runner. An unparsable
 * argument throws before the export is called.
 */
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

template <typename Fn>
int compute(const qelv::ExportLibrary&, void* symbol, const Args& a) {
  print_result(as<Fn>(symbol)(a.i32(0), a.u32(1)));
  return 0;
}

template <typename Fn>
int fill(const qelv::ExportLibrary&, void* symbol, const Args& a) {
  print_result(as<Fn>(symbol)(a.u32(0)));
  return 0;
}

// The JSON text exactly as the export returned it, then freed: the caller owns it.
template <typename Fn>
int device_info(const qelv::ExportLibrary&, void* symbol, const Args&) {
  // The text is released with free, so it has to come from the malloc family.
  char* text = as<Fn>(symbol)();
  std::printf("%s\n", text);
  std::free(text);
  return 0;
}

const Registration registration{
    QELV_RUN_COMMAND(b1, "count device_key", compute),
    QELV_RUN_COMMAND(b2, "device_key", fill),
    QELV_RUN_COMMAND(b3, "device_key", fill),
    QELV_RUN_COMMAND(b7, "duration_ms device_key", compute),
    QELV_RUN_COMMAND(c2, "", device_info),
    QELV_RUN_COMMAND(c3, "", device_info),
};

}  // namespace
}  // namespace qelv_run
