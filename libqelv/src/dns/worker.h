// The worker of one resolver in a DNS run: its reverse lookup, then per transport a burst
// of cache-miss names and the popular names, queued one record per query.
#pragma once

#include <asio/ip/address.hpp>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "dns/run_state.h"
#include "dns/transport.h"

namespace qelv::dns {

struct WorkerSettings {
  uint32_t server_index = 0;
  asio::ip::address address;
  std::vector<Transport> transports;
  std::vector<std::string> domains;
  uint32_t queries = 100;
  std::chrono::milliseconds pause{0};
  std::chrono::milliseconds timeout{5000};
  bool validate = false;
  bool probe = false;
};

// How a worker splits its queries per transport between the two phases.
struct QueryPlan {
  bool use_default = true;
  uint32_t popular = 0;
  uint32_t cache_miss = 0;
  uint32_t probe = 0;
};
QueryPlan plan_queries(const WorkerSettings& settings);

// Runs the whole plan on the calling thread with an io_context of its own. Returns when
// the plan is done or the stop flag was seen; a failure of its own propagates.
void server_worker(const WorkerSettings& settings, RunShared& shared);

}  // namespace qelv::dns
