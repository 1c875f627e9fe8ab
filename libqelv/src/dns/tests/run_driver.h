// Test helper: starts a whole DNS run through its start function and drains it as a
// caller does, polling the hand-out, progress and running functions until it has ended.
#pragma once

#include <cstdint>
#include <vector>

#include "dns/bench_run.h"

namespace qelv::dns::testing {

struct RunSpec {
  std::vector<const char*> servers;
  std::vector<const char*> protocols;
  std::vector<const char*> domains;  // empty: NULL
  uint32_t queries = 10;
  uint32_t pause_ms = 0;
  uint32_t timeout_ms = 300;
  bool probe = false;
  bool validate = false;
};

DnsBenchHandle* start(RunSpec& spec);

struct Finished {
  std::vector<DnsQueryResult> records;
  std::vector<DnsServerReverseDns> reverse;
  uint32_t total = 0, done = 0;
};

// Polls until the run ended (or a minute passed), then stops it.
Finished drain(DnsBenchHandle* handle);

}  // namespace qelv::dns::testing
