// The DNS benchmark run: "n1" starts a run from the command line, then polls it as a
// caller does (n2, n4, n5), prints every record as it arrives, the reverse names (n3)
// and a summary, and ends it (n6). The other exports are reached through the library
// that holds n1.
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "command.h"
#include "qelv.h"

namespace qelv_run {
namespace {

void print_record(const DnsQueryResult& r) {
  std::printf("{\"server_index\":%u,\"protocol\":", r.server_index);
  print_json_string_inline(r.protocol);
  std::printf(",\"popular\":%u,\"query_name\":", r.popular);
  print_json_string_inline(r.query_name);
  std::printf(",\"record_type\":");
  print_json_string_inline(r.record_type);
  std::printf(",\"latency_us\":%" PRIu64 ",\"status\":", r.latency_us);
  print_json_string_inline(r.status);
  std::printf(",\"responded\":%u,\"timed_out\":%u,\"dnssec\":%d,\"answers\":", r.responded,
              r.timed_out, r.dnssec);
  print_json_string_inline(r.answers);
  std::printf("}\n");
}

template <typename Fn>
int dns_run(const qelv::ExportLibrary& library, void* symbol, const Args& a) {
  const auto servers = split(a.str(0));
  const auto protocols = split(a.str(1));
  const auto domains = a.size() > 7 ? split(a.str(7)) : std::vector<std::string>{};
  const auto server_ptrs = pointers(servers);
  const auto protocol_ptrs = pointers(protocols);
  const auto domain_ptrs = pointers(domains);
  DnsBenchConfig config;
  std::memset(&config, 0, sizeof config);
  config.servers = server_ptrs.data();
  config.server_count = server_ptrs.size();
  config.protocols = protocol_ptrs.data();
  config.protocol_count = protocol_ptrs.size();
  config.queries_per_server = a.size() > 2 ? a.u32(2) : 0;
  config.pause_ms = a.size() > 3 ? a.u32(3) : 0;
  config.timeout_ms = a.size() > 4 ? a.u32(4) : 0;
  config.dnssec_validate = a.size() > 5 && a.boolean(5);
  config.nxdomain_probe = a.size() > 6 && a.boolean(6);
  config.domains = domain_ptrs.empty() ? nullptr : domain_ptrs.data();
  config.domain_count = domain_ptrs.size();

  auto next = QELV_RUN_EXPORT(library, n2);
  auto reverse = QELV_RUN_EXPORT(library, n3);
  auto progress = QELV_RUN_EXPORT(library, n4);
  auto running = QELV_RUN_EXPORT(library, n5);
  auto stop = QELV_RUN_EXPORT(library, n6);
  auto free_record = QELV_RUN_EXPORT(library, n7);

  const auto begin = std::chrono::steady_clock::now();
  DnsBenchHandle* handle = as<Fn>(symbol)(&config);
  if (handle == nullptr) {
    std::printf("null\n");
    return 1;
  }
  uint64_t records = 0, latency_sum = 0;
  for (;;) {
    const bool still_running = running(handle);
    while (DnsQueryResult* r = next(handle)) {
      print_record(*r);
      ++records;
      latency_sum += r->latency_us;
      free_record(r);
    }
    if (!still_running) break;
    // Short, so the end of the run is seen soon after it happens: the wall time printed
    // below is what the latency bench weighs the run's overhead against.
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  const auto wall_us = std::chrono::duration_cast<std::chrono::microseconds>(
                           std::chrono::steady_clock::now() - begin)
                           .count();
  std::vector<DnsServerReverseDns> names(servers.size());
  names.resize(reverse(handle, names.data(), names.size()));
  for (const auto& n : names) {
    std::printf("{\"server_index\":%u,\"ptr_name\":", n.server_index);
    print_json_string_inline(n.ptr_name);
    std::printf("}\n");
  }
  uint32_t total = 0, done = 0;
  progress(handle, &total, &done);
  stop(handle);
  std::printf("{\"total\":%u,\"done\":%u,\"records\":%" PRIu64 ",\"latency_us_sum\":%" PRIu64
              ",\"wall_us\":%lld}\n",
              total, done, records, latency_sum, static_cast<long long>(wall_us));
  return 0;
}

const Registration registration{
    QELV_RUN_COMMAND(n1,
                     "servers,... protocols,... [queries pause_ms timeout_ms dnssec probe "
                     "domains,...]",
                     dns_run),
};

}  // namespace
}  // namespace qelv_run
