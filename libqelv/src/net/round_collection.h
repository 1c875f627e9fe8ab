// What a traceroute worker does with each finished round of its engine: number it, turn
// its answered probes into hops cut at the target, queue it, and stop the run's queueing
// once the target has had its last round.
#pragma once

#include <time.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "net/engine/tracer.h"
#include "net/trace_shared.h"
#include "qelv.h"
#include "run/ip_address.h"
#include "run/locked.h"

namespace qelv::net {

// What the per-round function reads of its worker.
struct WorkerRounds {
  WorkerRounds(const IpAddress& address, uint64_t index, uint32_t limit)
      : target(address), target_text(address.to_string()), target_index(index), max_rounds(limit) {}
  IpAddress target;
  std::string target_text;
  uint64_t target_index;
  uint32_t max_rounds;
  Locked<uint32_t> round_counter{0};
};

// The per-round function.
void collect_round(TraceShared& shared, WorkerRounds& worker, const Round& round);

// Shortens `hops` to end with the first hop whose address text is `target_text`.
void truncate_at_target_addr(std::vector<TraceHop>& hops, std::string_view target_text);

// Receive minus send time in whole microseconds, 0 when the reply seems to come first.
uint64_t rtt_us(const timespec& sent, const timespec& received);

}  // namespace qelv::net
