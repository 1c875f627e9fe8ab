/*
 * Carries a finished round from the engine into the shared result queue. collect_round tests the
 * stop flag, numbers the round from the worker's own counter, builds the hops with no lock held,
 * and then locks the queue to append them. The round limit is tested last, so the round that
 * reaches it is queued before the stop is set.
 */
#include "net/round_collection.h"

#include <algorithm>
#include <cstring>

namespace qelv::net {

uint64_t rtt_us(const timespec& sent, const timespec& received) {
  const int64_t ns = (int64_t{received.tv_sec} - sent.tv_sec) * 1'000'000'000 +
                     (int64_t{received.tv_nsec} - sent.tv_nsec);
  // The sign is tested before the cast, since a negative difference would turn into a huge
  // unsigned one.
  return ns < 0 ? 0 : static_cast<uint64_t>(ns) / 1000;
}

void truncate_at_target_addr(std::vector<TraceHop>& hops, std::string_view target_text) {
  for (std::size_t i = 0; i < hops.size(); ++i) {
    const char* text = hops[i].address;
    const auto length =
        static_cast<std::size_t>(std::find(text, text + sizeof hops[i].address, '\0') - text);
    if (std::string_view(text, length) == target_text) {
      hops.resize(i + 1);
      return;
    }
  }
}

void collect_round(TraceShared& shared, WorkerRounds& worker, const Round& round) {
  if (shared.stop.is_set()) return;
  uint32_t number = 0;
  {
    auto counter = worker.round_counter.lock();
    // A round given up here has no number, so it cannot trigger the limit below either.
    if (counter.broken()) return;
    number = ++*counter;
  }
  TraceRoundData data;
  data.target_index = worker.target_index;
  data.round = number;
  for (const Probe& probe : round.probes) {
    if (probe.status != ProbeStatus::complete) continue;
    TraceHop hop;
    // The zeroed address keeps its last byte NUL, as the copy below stops one byte short of the
    // field.
    std::memset(&hop, 0, sizeof hop);
    hop.ttl = probe.ttl;
    const std::string text = probe.host.to_string();
    std::memcpy(hop.address, text.data(), std::min(text.size(), sizeof hop.address - 1));
    hop.rtt_us = rtt_us(probe.sent, probe.received);
    hop.responded = 1;
    hop.probes_sent = 1;
    hop.replies_received = 1;
    data.hops.push_back(hop);
    if (probe.host == worker.target) data.reached = true;
  }
  truncate_at_target_addr(data.hops, worker.target_text);
  {
    auto queue = shared.results.lock();
    if (!queue.broken()) queue->push_back(std::move(data));
  }
  // A `max_rounds` of 0 means no limit; otherwise the first worker to reach it stops the queueing
  // for all.
  if (worker.max_rounds >= 1 && number >= worker.max_rounds) shared.stop.set();
}

}  // namespace qelv::net
