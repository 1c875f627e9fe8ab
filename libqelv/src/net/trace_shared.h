// The shared state of one traceroute run: the result queue the workers fill and the
// caller drains, the run's stop flag, and the ending signal that only trace_stop (or a
// refused start) sets to end every engine at its next round boundary.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "qelv.h"
#include "run/locked.h"
#include "run/stop_signal.h"
#include "run/worker_threads.h"

namespace qelv::net {

// One queued round.
struct TraceRoundData {
  std::vector<TraceHop> hops;
  uint64_t target_index = 0;
  uint32_t round = 0;
  bool reached = false;
};

// The finished flag and the count of workers still running come from WorkerTally.
struct TraceShared : WorkerTally {
  explicit TraceShared(std::size_t workers) : WorkerTally(workers) {}
  Locked<std::deque<TraceRoundData>> results;
  // Ends the queueing of rounds; no waker listens to it.
  StopSignal stop;
  // Ends the engines themselves.
  StopSignal ending;
};

}  // namespace qelv::net
