// Test helper: queries planned names one after another over one resolver, as a worker
// does, and returns their records.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "dns/bench_run.h"
#include "dns/transport.h"

namespace qelv::dns::testing {

struct TransportCase {
  const char* keyword;
  TransportKind kind;
  uint16_t port;
};
inline void PrintTo(const TransportCase& t, std::ostream* os) { *os << t.keyword; }

struct Planned {
  std::string name;
  std::string type;
  bool popular = true;
};

// Records a failure (and returns nothing) when the resolver cannot be built. `before`,
// when given, is called with each query's index before that query.
std::vector<DnsQueryResult> run_queries(const TransportCase& t, const char* server,
                                        const std::vector<Planned>& queries, bool validate,
                                        std::chrono::milliseconds timeout,
                                        const std::function<void(std::size_t)>& before = {});

}  // namespace qelv::dns::testing
