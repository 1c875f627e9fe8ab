// A traceroute run as its exports see it: start, hand-out, progress and stop over the
// run handle, with one worker thread per target driving its own tracer.
#pragma once

#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "net/engine/settings.h"
#include "net/engine/tracer.h"
#include "net/trace_shared.h"
#include "qelv.h"

// The opaque handle of qelv.h.
struct TracerHandle {
  std::vector<std::thread> threads;
  std::shared_ptr<qelv::net::TraceShared> shared;
};

namespace qelv::net {

// The engine's port setting from the two configured ports (0 = not fixed).
PortSetting port_setting(uint16_t source_port, uint16_t destination_port);

// The settings every worker gives its engine, with this worker's target.
TracerSettings tracer_settings(const TraceConfig& config, const IpAddress& target);

// trace_start with the engine given; the export uses build_tracer.
TracerHandle* trace_run_start_with(const TraceConfig* config, const TracerFactory& build);

TracerHandle* trace_run_start(const TraceConfig* config);
TraceRoundResult* trace_run_get_result(TracerHandle* handle);
void trace_run_free_result(TraceRoundResult* result);
bool trace_run_is_running(TracerHandle* handle);
void trace_run_stop(TracerHandle* handle);

}  // namespace qelv::net
