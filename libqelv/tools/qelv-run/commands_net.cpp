// The traceroute run: "trace_start" starts a run from the command line, then polls it as
// a caller does (trace_is_running, trace_get_result), prints every round as one JSON
// line as it arrives, frees it (trace_free_result) and ends the run (trace_stop), after
// the run finishes or, for a run without a round limit, after the time given.
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "command.h"
#include "qelv.h"

namespace qelv_run {
namespace {

void print_round(const TraceRoundResult& r) {
  std::printf("{\"target_index\":%" PRIu64 ",\"round\":%u,\"reached\":%u,\"hops\":[",
              r.target_index, r.round, r.reached);
  for (std::size_t i = 0; i < r.hop_count; ++i) {
    const TraceHop& hop = r.hops[i];
    std::printf("%s{\"ttl\":%u,\"address\":", i == 0 ? "" : ",", hop.ttl);
    print_json_string_inline(hop.address);
    std::printf(",\"rtt_us\":%" PRIu64 "}", hop.rtt_us);
  }
  std::printf("]}\n");
  std::fflush(stdout);
}

template <typename Fn>
int trace_run(const qelv::ExportLibrary& library, void* symbol, const Args& a) {
  const auto targets = split(a.str(0));
  const auto target_ptrs = pointers(targets);
  TraceConfig config;
  std::memset(&config, 0, sizeof config);
  config.targets = target_ptrs.data();
  config.target_count = target_ptrs.size();
  config.protocol = a.size() > 1 ? a.i32(1) : 0;
  config.privilege_mode = a.size() > 2 ? a.i32(2) : 0;
  config.multipath_strategy = a.size() > 3 ? a.i32(3) : 0;
  config.max_ttl = static_cast<uint8_t>(a.size() > 4 ? a.u32(4) : 30);
  config.first_ttl = static_cast<uint8_t>(a.size() > 5 ? a.u32(5) : 1);
  config.max_rounds = a.size() > 6 ? a.u32(6) : 1;
  config.packet_size = static_cast<uint16_t>(a.size() > 7 ? a.u32(7) : 0);
  config.source_port = static_cast<uint16_t>(a.size() > 8 ? a.u32(8) : 0);
  config.destination_port = static_cast<uint16_t>(a.size() > 9 ? a.u32(9) : 0);
  const auto stop_after = std::chrono::milliseconds(a.size() > 10 ? a.u32(10) : 10000);

  auto next = QELV_RUN_EXPORT(library, trace_get_result);
  auto free_round = QELV_RUN_EXPORT(library, trace_free_result);
  auto running = QELV_RUN_EXPORT(library, trace_is_running);
  auto stop = QELV_RUN_EXPORT(library, trace_stop);

  const auto begin = std::chrono::steady_clock::now();
  TracerHandle* handle = as<Fn>(symbol)(&config);
  if (handle == nullptr) {
    std::printf("null\n");
    return 1;
  }
  uint64_t rounds = 0;
  for (;;) {
    const bool still_running = running(handle) != 0;
    while (TraceRoundResult* r = next(handle)) {
      print_round(*r);
      ++rounds;
      free_round(r);
    }
    if (!still_running || std::chrono::steady_clock::now() - begin >= stop_after) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  stop(handle);
  std::printf("{\"rounds\":%" PRIu64 "}\n", rounds);
  return 0;
}

const Registration registration{
    QELV_RUN_COMMAND(trace_start,
                     "targets,... [protocol privilege_mode strategy max_ttl first_ttl "
                     "max_rounds packet_size source_port destination_port stop_after_ms]",
                     trace_run),
};

}  // namespace
}  // namespace qelv_run
