// A DNS benchmark run as its exports see it: start, hand-out, progress and stop over the
// run handle.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "dns/run_state.h"
#include "dns/worker.h"
#include "qelv.h"

// The opaque handle of qelv.h.
struct DnsBenchHandle {
  std::shared_ptr<qelv::dns::RunShared> shared;
  std::vector<std::thread> workers;
};

namespace qelv::dns {

DnsBenchHandle* dns_bench_start(const DnsBenchConfig* config);
DnsQueryResult* dns_bench_get_result(DnsBenchHandle* handle);
std::size_t dns_bench_get_reverse_dns(DnsBenchHandle* handle, DnsServerReverseDns* out,
                                      std::size_t max);
bool dns_bench_progress(DnsBenchHandle* handle, uint32_t* total, uint32_t* done);
bool dns_bench_is_running(DnsBenchHandle* handle);
void dns_bench_stop(DnsBenchHandle* handle);
void dns_bench_free_result(DnsQueryResult* result);

}  // namespace qelv::dns
