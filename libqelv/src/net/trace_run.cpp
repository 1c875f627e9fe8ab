/*
 * Starts one worker thread per configured target and lets a caller poll for the rounds they
 * produce. Each worker runs its own tracer, whose rounds go through `collect_round` into the
 * `TraceShared` that the handle and the threads own together; the caller takes them off its queue
 * one at a time as C-allocated records and gives each back to `trace_run_free_result`. Stopping
 * signals the workers, joins them and deletes the handle, so no other call may use the handle
 * during or after it. A start that fails halfway is undone by the same stop.
 */
#include "net/trace_run.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>

#include "net/round_collection.h"
#include "run/ip_address.h"

namespace qelv::net {

PortSetting port_setting(uint16_t source_port, uint16_t destination_port) {
  PortSetting ports;
  if (source_port != 0) ports.source = source_port;
  if (destination_port != 0) ports.destination = destination_port;
  return ports;
}

TracerSettings tracer_settings(const TraceConfig& config, const IpAddress& target) {
  TracerSettings s;
  s.target = target;
  // Values other than 1 and 2 fall through to ICMP, so 3 and -1 are accepted and trace like 0.
  s.protocol = config.protocol == 1   ? Protocol::udp
               : config.protocol == 2 ? Protocol::tcp
                                      : Protocol::icmp;
  s.privilege =
      config.privilege_mode == 1 ? PrivilegeMode::unprivileged : PrivilegeMode::privileged;
  s.strategy = config.multipath_strategy == 1   ? Strategy::paris
               : config.multipath_strategy == 2 ? Strategy::dublin
                                                : Strategy::classic;
  s.first_ttl = config.first_ttl;
  s.max_ttl = config.max_ttl;
  s.packet_size = config.packet_size;
  s.ports = port_setting(config.source_port, config.destination_port);
  s.max_rounds = config.max_rounds;
  return s;
}

TracerHandle* trace_run_start_with(const TraceConfig* config, const TracerFactory& build) {
  if (config == nullptr || config->targets == nullptr || config->target_count == 0) return nullptr;
  // The whole list is parsed before the first engine is built, so one bad address refuses the
  // start while there is still no thread to undo.
  std::vector<IpAddress> targets;
  for (std::size_t i = 0; i < config->target_count; ++i) {
    const auto address = parse_server_address(config->targets[i]);
    if (!address) return nullptr;
    // A mapped target is an IPv4 host: traced, compared with its hops and written as one.
    targets.push_back(address->unmapped());
  }
  auto handle = std::make_unique<TracerHandle>();
  handle->shared = std::make_shared<TraceShared>(targets.size());
  for (std::size_t i = 0; i < targets.size(); ++i) {
    std::shared_ptr<Tracer> tracer = build(tracer_settings(*config, targets[i]));
    const bool started =
        tracer != nullptr &&
        start_worker_thread(handle->threads, [shared = handle->shared, tracer, target = targets[i],
                                              index = uint64_t{i}, limit = config->max_rounds] {
          run_worker_thread(*shared, [&] {
            WorkerRounds worker(target, index, limit);
            (void)tracer->run([&](const Round& round) { collect_round(*shared, worker, round); },
                              shared->ending);
          });
        });
    if (!started) {
      // Refused settings or no thread: end the workers already running, refuse the start.
      trace_run_stop(handle.release());
      return nullptr;
    }
  }
  return handle.release();
}

TracerHandle* trace_run_start(const TraceConfig* config) {
  return trace_run_start_with(config, build_tracer);
}

TraceRoundResult* trace_run_get_result(TracerHandle* handle) {
  if (handle == nullptr) return nullptr;
  TraceRoundData data;
  {
    // The lock lasts only for this block, so allocating and copying below don't hold up workers
    // queueing rounds. A broken queue is answered like an empty one.
    auto queue = handle->shared->results.lock();
    if (queue.broken() || queue->empty()) return nullptr;
    data = std::move(queue->front());
    queue->pop_front();
  }
  // Zeroed memory leaves `hops` null for a round without hops.
  auto* result = static_cast<TraceRoundResult*>(std::calloc(1, sizeof(TraceRoundResult)));
  if (result == nullptr) throw std::bad_alloc();
  result->target_index = data.target_index;
  result->round = data.round;
  result->reached = data.reached ? 1 : 0;
  result->reserved = 0;
  result->hop_count = data.hops.size();
  if (!data.hops.empty()) {
    // An exact array of its own, so trace_free_result frees what hop_count says.
    const std::size_t bytes = data.hops.size() * sizeof(TraceHop);
    result->hops = static_cast<TraceHop*>(std::malloc(bytes));
    if (result->hops == nullptr) {
      std::free(result);
      throw std::bad_alloc();
    }
    // A bytewise copy, so `TraceHop` has to stay trivially copyable.
    std::memcpy(result->hops, data.hops.data(), bytes);
  }
  return result;
}

void trace_run_free_result(TraceRoundResult* result) {
  if (result == nullptr) return;
  if (result->hops != nullptr && result->hop_count != 0) std::free(result->hops);
  std::free(result);
}

bool trace_run_is_running(TracerHandle* handle) {
  if (handle == nullptr) return false;
  auto finished = handle->shared->finished.lock();
  // A broken state counts as not running, which lets a caller's polling loop end.
  return !finished.broken() && !*finished;
}

void trace_run_stop(TracerHandle* handle) {
  if (handle == nullptr) return;
  handle->shared->stop.set();
  // Every engine ends at its next round boundary instead of running out its round limit.
  handle->shared->ending.set();
  // Joining must come before the delete: destroying a `std::thread` that is still joinable
  // terminates the process.
  join_in_start_order(handle->threads);
  delete handle;
}

}  // namespace qelv::net
