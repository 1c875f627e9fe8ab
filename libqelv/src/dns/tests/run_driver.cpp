#include "dns/tests/run_driver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace qelv::dns::testing {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

DnsBenchHandle* start(RunSpec& spec) {
  DnsBenchConfig config;
  std::memset(&config, 0, sizeof config);
  config.servers = spec.servers.data();
  config.server_count = spec.servers.size();
  config.protocols = spec.protocols.data();
  config.protocol_count = spec.protocols.size();
  config.domains = spec.domains.empty() ? nullptr : spec.domains.data();
  config.domain_count = spec.domains.size();
  config.queries_per_server = spec.queries;
  config.pause_ms = spec.pause_ms;
  config.timeout_ms = spec.timeout_ms;
  config.nxdomain_probe = spec.probe;
  config.dnssec_validate = spec.validate;
  return dns_bench_start(&config);
}

Finished drain(DnsBenchHandle* handle) {
  Finished f;
  const auto deadline = Clock::now() + 60s;
  for (;;) {
    const bool running = dns_bench_is_running(handle);
    while (DnsQueryResult* r = dns_bench_get_result(handle)) {
      f.records.push_back(*r);
      dns_bench_free_result(r);
    }
    uint32_t total = 0, done = 0;
    EXPECT_TRUE(dns_bench_progress(handle, &total, &done));
    EXPECT_LE(done, total);
    if (!running || Clock::now() > deadline) break;
    std::this_thread::sleep_for(2ms);
  }
  EXPECT_TRUE(dns_bench_progress(handle, &f.total, &f.done));
  f.reverse.resize(8);
  f.reverse.resize(dns_bench_get_reverse_dns(handle, f.reverse.data(), f.reverse.size()));
  dns_bench_stop(handle);
  return f;
}

}  // namespace qelv::dns::testing
