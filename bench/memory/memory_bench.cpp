// Copy bandwidth and load latency.
//
// b14 against two peers: the same number of threads (one per physical core) each
// running plain memcpy over its own page-aligned buffers of the same size, five 400 ms
// trials, best one; and mbw's single-thread memcpy figure times the thread count (an
// upper bound that ignores the shared memory bus). Then b6 at 32 KiB, 1 MiB, 64 MiB and
// 1 GiB: the curve from L1 latency to main-memory latency (the 1 GiB point alone takes a
// few minutes: its warm-up walks the whole ring once).
//
// usage: bench_memory [bytes_per_thread [--no-latency]]   (default 64 MiB)
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "lib/export_library.h"
#include "platform/cpu_topology.h"
#include "qelv.h"

namespace {

struct Buffer {
  explicit Buffer(std::size_t size, int fill) {
    if (posix_memalign(&data, static_cast<std::size_t>(sysconf(_SC_PAGESIZE)), size) != 0)
      std::abort();
    std::memset(data, fill, size);
  }
  ~Buffer() { std::free(data); }
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  void* data = nullptr;
};

// Five trials of 400 ms of memcpy on every thread; the best in MB/s.
double memcpy_mb_per_s(unsigned threads, std::size_t size) {
  std::vector<std::unique_ptr<Buffer>> src, dst;
  for (unsigned t = 0; t < threads; ++t) {
    src.push_back(std::make_unique<Buffer>(size, 1));
    dst.push_back(std::make_unique<Buffer>(size, 0));
  }
  double best = 0.0;
  for (int trial = 0; trial < 5; ++trial) {
    std::barrier start_line(threads + 1);
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> bytes{0};
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t)
      workers.emplace_back([&, t] {
        start_line.arrive_and_wait();
        uint64_t moved = 0;
        while (!stop.load(std::memory_order_relaxed)) {
          std::memcpy(dst[t]->data, src[t]->data, size);
          moved += size;
        }
        bytes += moved;
      });
    const auto start = std::chrono::steady_clock::now();
    start_line.arrive_and_wait();
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    stop = true;
    for (auto& w : workers) w.join();
    const std::chrono::duration<double> s = std::chrono::steady_clock::now() - start;
    best = std::max(best, bytes / s.count() / 1e6);
  }
  return best;
}

// mbw's average memcpy figure for two arrays of `mib` MiB, in MB/s; 0 if it is missing.
double mbw_mb_per_s(std::size_t mib) {
  const std::string cmd = "mbw -q -n 5 -t0 " + std::to_string(mib) + " 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return 0.0;
  double mib_per_s = 0.0;
  char line[512];
  while (std::fgets(line, sizeof line, p)) {
    if (std::strncmp(line, "AVG", 3) != 0) continue;
    if (const char* copy = std::strstr(line, "Copy:")) mib_per_s = std::atof(copy + 5);
  }
  pclose(p);
  return mib_per_s * 1.048576;
}

}  // namespace

int main(int argc, char** argv) {
  const uint32_t bytes_per_thread =
      argc > 1 ? static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 0)) : 64u << 20;
  const bool latency = !(argc > 2 && std::strcmp(argv[2], "--no-latency") == 0);
  const qelv::ExportLibrary lib(QELV_LIBRARY);
  if (!lib.is_open()) {
    std::fprintf(stderr, "%s\n", lib.error().c_str());
    return 1;
  }
  auto b14 = QELV_EXPORT(lib, b14);
  auto b6 = QELV_EXPORT(lib, b6);

  const unsigned threads = qelv::physical_cores();
  const uint64_t cap = 2'147'483'648ull / (2ull * threads);
  const std::size_t size = static_cast<std::size_t>(std::min<uint64_t>(cap, bytes_per_thread));
  const double ours = b14(bytes_per_thread);
  const double plain = memcpy_mb_per_s(threads, size);
  const double mbw_one = mbw_mb_per_s(std::max<std::size_t>(1, size >> 20));
  const double mbw_scaled = mbw_one * threads;
  std::printf("copy bandwidth, %u threads (physical cores), %zu bytes per thread, MB/s\n", threads,
              size);
  std::printf("%-34s %12s %12s %8s\n", "figure", "ours (b14)", "peer", "ratio");
  std::printf("%-34s %12.0f %12.0f %8.3f\n", "b14 vs multi-threaded memcpy", ours, plain,
              ours / plain);
  if (mbw_one > 0)
    std::printf("%-34s %12.0f %12.0f %8.3f\n", "b14 vs mbw memcpy x threads", ours, mbw_scaled,
                ours / mbw_scaled);
  else
    std::printf("%-34s %12.0f %12s %8s\n", "b14 vs mbw memcpy x threads", ours, "(no mbw)", "-");
  const double best_peer = std::max(plain, mbw_scaled);
  std::printf("%-34s %12.0f %12.0f %8.3f\n", "b14 vs the best peer", ours, best_peer,
              ours / best_peer);
  std::printf("target: b14 >= 1.0 of the memcpy figure\n");
  if (!latency) return 0;

  std::printf("\nload latency (b6), ns per dependent load\n");
  std::printf("%-10s %12s %12s %12s\n", "ring", "ns/load", "loads", "vs 32 KiB");
  double l1 = 0.0;
  const struct {
    const char* label;
    uint32_t kib;
  } sizes[] = {{"32 KiB", 32}, {"1 MiB", 1024}, {"64 MiB", 65536}, {"1 GiB", 1u << 20}};
  for (const auto& s : sizes) {
    const LatencyResult r = b6(s.kib);
    if (l1 == 0.0) l1 = r.ns_per_load;
    std::printf("%-10s %12.2f %12.0f %12.1f\n", s.label, r.ns_per_load, r.loads,
                r.ns_per_load / l1);
    std::fflush(stdout);
  }
  std::printf("expected: 32 KiB a few ns (L1), 1 GiB tens of ns or more (main memory)\n");
  return 0;
}
