// Exports of the DNS benchmark run. An internal failure ends the process.
#include "dns/bench_run.h"
#include "lib/export_guard.h"
#include "qelv.h"

using namespace qelv::dns;

extern "C" {

// A null config gives a null handle. The config and its strings may be released once this returns.
DnsBenchHandle* n1(const DnsBenchConfig* config) noexcept {
  return qelv::run_or_abort("n1", [&] { return dns_bench_start(config); });
}

// Null means that no record is there to take. Any other result is handed back through n7 after
// use.
DnsQueryResult* n2(DnsBenchHandle* handle) noexcept {
  return qelv::run_or_abort("n2", [&] { return dns_bench_get_result(handle); });
}

size_t n3(DnsBenchHandle* handle, DnsServerReverseDns* out, size_t max) noexcept {
  return qelv::run_or_abort("n3", [&] { return dns_bench_get_reverse_dns(handle, out, max); });
}

bool n4(DnsBenchHandle* handle, uint32_t* total, uint32_t* done) noexcept {
  return qelv::run_or_abort("n4", [&] { return dns_bench_progress(handle, total, done); });
}

// Records may still be waiting when this turns false, so a caller drains n2 once more afterwards.
bool n5(DnsBenchHandle* handle) noexcept {
  return qelv::run_or_abort("n5", [&] { return dns_bench_is_running(handle); });
}

void n6(DnsBenchHandle* handle) noexcept {
  qelv::run_or_abort("n6", [&] { dns_bench_stop(handle); });
}

// Takes a record obtained from n2; null is accepted.
void n7(DnsQueryResult* result) noexcept {
  qelv::run_or_abort("n7", [&] { dns_bench_free_result(result); });
}

}  // extern "C"
