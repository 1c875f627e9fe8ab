// The shared state of one DNS run: the values the workers fill and the caller drains, each
// behind a lock of its own, and the stop signal that also wakes workers from their pauses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "qelv.h"
#include "run/locked.h"
#include "run/stop_signal.h"
#include "run/worker_threads.h"

namespace qelv::dns {

// The finished flag and the count of workers still running come from WorkerTally.
struct RunShared : WorkerTally {
  explicit RunShared(std::size_t workers) : WorkerTally(workers) {}
  Locked<std::deque<DnsQueryResult>> results;
  Locked<std::vector<DnsServerReverseDns>> reverse_names;
  StopSignal stop;
  Locked<uint32_t> total{0};
  Locked<uint32_t> done{0};
};

// The worker-side steps on shared values; each is skipped when its lock is broken.
inline void queue_record(RunShared& shared, const DnsQueryResult& record) {
  auto queue = shared.results.lock();
  if (!queue.broken()) queue->push_back(record);
}

inline void add_to(Locked<uint32_t>& counter, uint32_t n) {
  auto value = counter.lock();
  if (!value.broken()) *value += n;
}

}  // namespace qelv::dns
