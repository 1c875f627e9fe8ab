// Exports of the traceroute run. An internal failure ends the process.
#include "lib/export_guard.h"
#include "net/trace_run.h"
#include "qelv.h"

extern "C" {

TracerHandle* trace_start(const TraceConfig* config) noexcept {
  return qelv::run_or_abort("trace_start", [&] { return qelv::net::trace_run_start(config); });
}

TraceRoundResult* trace_get_result(TracerHandle* handle) noexcept {
  return qelv::run_or_abort("trace_get_result",
                            [&] { return qelv::net::trace_run_get_result(handle); });
}

void trace_free_result(TraceRoundResult* result) noexcept {
  qelv::run_or_abort("trace_free_result", [&] { qelv::net::trace_run_free_result(result); });
}

int32_t trace_is_running(TracerHandle* handle) noexcept {
  return qelv::run_or_abort("trace_is_running",
                            [&] { return qelv::net::trace_run_is_running(handle) ? 1 : 0; });
}

void trace_stop(TracerHandle* handle) noexcept {
  qelv::run_or_abort("trace_stop", [&] { qelv::net::trace_run_stop(handle); });
}

}  // extern "C"
