// Scaling of the dependent-chain CPU tests: each export on one thread and on every
// processor, against the ideal of one thread's rate times the physical cores, and the
// cost of the clock read that every turn pays beside the time of one turn.
//
// usage: bench_cpu_chains [duration_ms]   (default 1000)
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "lib/export_library.h"
#include "platform/cpu_topology.h"
#include "platform/work_pool.h"

namespace {

// Mean cost of one read of the raw monotonic clock, through the C library (the vDSO
// when the clock source allows it) or forced through the system call.
double clock_read_ns(bool force_syscall) {
  constexpr int kReads = 1'000'000;
  timespec ts;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kReads; ++i) {
    if (force_syscall)
      syscall(SYS_clock_gettime, CLOCK_MONOTONIC_RAW, &ts);
    else
      clock_gettime(CLOCK_MONOTONIC_RAW, &ts);
  }
  const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
  return elapsed.count() / kReads;
}

}  // namespace

int main(int argc, char** argv) {
  const int duration = argc > 1 ? std::atoi(argv[1]) : 1000;
  const qelv::ExportLibrary lib(QELV_LIBRARY);
  if (!lib.is_open()) {
    std::fprintf(stderr, "%s\n", lib.error().c_str());
    return 1;
  }
  const unsigned cpus = qelv::logical_processors();
  const unsigned cores = qelv::physical_cores();
  const double clock_ns = clock_read_ns(false);
  const double syscall_ns = clock_read_ns(true);
  std::printf("processors %u, physical cores %u, duration %d ms\n", cpus, cores, duration);
  std::printf("%-4s %14s %16s %14s %10s %12s %10s\n", "test", "1 thread", "all threads", "ideal",
              "ratio", "turn ns", "clock/turn");
  struct Test {
    qelv::NamedExport<decltype(&b8)> test;
    double ops_per_turn;
  };
  for (Test t : {Test{QELV_NAMED_EXPORT(lib, b8), 32.0}, Test{QELV_NAMED_EXPORT(lib, b9), 16.0},
                 Test{QELV_NAMED_EXPORT(lib, b10), 11.0}}) {
    const auto fn = t.test.fn;
    const double one = fn(duration, 1);
    const double all = fn(duration, static_cast<int32_t>(cpus));
    const double ideal = one * cores;
    const double turn_ns = 1e9 * t.ops_per_turn / one;
    std::printf("%-4s %14.4g %16.4g %14.4g %10.3f %12.2f %10.3f\n", t.test.name, one, all, ideal,
                all / ideal, turn_ns, clock_ns / turn_ns);
  }
  std::printf(
      "clock read per turn: %.1f ns; the same read as a system call: %.1f ns "
      "(ratio %.2f: well below 1 means the turns read the vDSO clock)\n",
      clock_ns, syscall_ns, clock_ns / syscall_ns);
  std::printf("target: all threads / (1 thread x physical cores) >= 0.9\n");
  return 0;
}
