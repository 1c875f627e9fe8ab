/*
 * Starts one worker thread per configured server and lets the caller poll what the workers put
 * into a shared state. Each shared value has its own lock, and a broken lock is reported as that
 * call's failure value. The handle belongs to the caller from a successful start until it is
 * passed to the stop call, which joins the workers and deletes it.
 */
#include "dns/bench_run.h"

#include <algorithm>
#include <cstring>

#include "dns/run_config.h"

namespace qelv::dns {

DnsBenchHandle* dns_bench_start(const DnsBenchConfig* config) {
  const auto run = parse_run_config(config);
  if (!run) return nullptr;
  auto handle = std::make_unique<DnsBenchHandle>();
  handle->shared = std::make_shared<RunShared>(run->servers.size());
  for (std::size_t i = 0; i < run->servers.size(); ++i) {
    WorkerSettings settings{static_cast<uint32_t>(i),
                            run->servers[i],
                            run->transports,
                            run->domains,
                            run->queries,
                            run->pause,
                            run->timeout,
                            run->validate,
                            run->probe};
    // Each worker's closure owns a reference to the shared state and its own settings, so it does
    // not depend on this loop's locals.
    const bool started = start_worker_thread(
        handle->workers, [shared = handle->shared, settings = std::move(settings)] {
          run_worker_thread(*shared, [&] { server_worker(settings, *shared); });
        });
    if (!started) {
      // No thread for this server: end the workers already running and refuse the start.
      dns_bench_stop(handle.release());
      return nullptr;
    }
  }
  return handle.release();
}

DnsQueryResult* dns_bench_get_result(DnsBenchHandle* handle) {
  if (handle == nullptr) return nullptr;
  DnsQueryResult record;
  {
    auto queue = handle->shared->results.lock();
    // Null means nothing to hand out right now, which also happens while the run is still going.
    if (queue.broken() || queue->empty()) return nullptr;
    record = queue->front();
    queue->pop_front();
  }
  // Allocated after the lock is released, so workers are not held up by it. The caller frees it
  // with dns_bench_free_result.
  return new DnsQueryResult(record);
}

std::size_t dns_bench_get_reverse_dns(DnsBenchHandle* handle, DnsServerReverseDns* out,
                                      std::size_t max) {
  if (handle == nullptr || out == nullptr || max == 0) return 0;
  auto names = handle->shared->reverse_names.lock();
  if (names.broken()) return 0;
  const std::size_t n = std::min(max, names->size());
  // The entries stay in the list, so every call copies from the start again.
  if (n > 0) std::memcpy(out, names->data(), n * sizeof(DnsServerReverseDns));
  return n;
}

bool dns_bench_progress(DnsBenchHandle* handle, uint32_t* total, uint32_t* done) {
  if (handle == nullptr || total == nullptr || done == nullptr) return false;
  // Read into locals first, so the outputs stay untouched if either lock is broken. The locks are
  // taken one after the other, so the two counts may come from slightly different moments.
  uint32_t t = 0, d = 0;
  {
    auto value = handle->shared->total.lock();
    if (value.broken()) return false;
    t = *value;
  }
  {
    auto value = handle->shared->done.lock();
    if (value.broken()) return false;
    d = *value;
  }
  *total = t;
  *done = d;
  return true;
}

bool dns_bench_is_running(DnsBenchHandle* handle) {
  if (handle == nullptr) return false;
  auto finished = handle->shared->finished.lock();
  return !finished.broken() && !*finished;
}

void dns_bench_stop(DnsBenchHandle* handle) {
  if (handle == nullptr) return;
  // Must come before the join, which would otherwise wait for the workers to finish their whole
  // run.
  handle->shared->stop.set();
  join_in_start_order(handle->workers);
  delete handle;
}

void dns_bench_free_result(DnsQueryResult* result) { delete result; }

}  // namespace qelv::dns
