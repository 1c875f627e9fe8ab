// The GPU tests against what the host does on its own. On lavapipe the "GPU" is the CPU,
// so the peers are the CPU's: b2/b3 beside memset of the same 512 MiB on one thread and on
// every thread, b1 beside b11 (the 8-lane FMA peak) on every thread, and beside it a
// labelled variant of the compute shader with four independent chains instead of one.
// b7: seconds per pass and GiB verified per second.
//
// Uses whatever device the automatic choice picks; pin lavapipe with
// VK_DRIVER_FILES=/usr/share/vulkan/icd.d/lvp_icd.x86_64.json.
//
// usage: bench_gpu [dispatches]   (b1 dispatches, default 5)

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "compute_fma_chains.h"
#include "gpu/compute_benchmark.h"
#include "gpu/fill_bandwidth.h"
#include "lib/export_library.h"
#include "qelv.h"

namespace {

// MiB/s of memset over `bytes`, `passes` times, split evenly over `threads`.
double memset_mib_per_s(unsigned char* data, std::size_t bytes, unsigned threads, int passes) {
  const std::size_t slice = bytes / threads;
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t)
    workers.emplace_back([=] {
      for (int p = 0; p < passes; ++p) std::memset(data + t * slice, 0xFF, slice);
    });
  for (auto& w : workers) w.join();
  const std::chrono::duration<double> s = std::chrono::steady_clock::now() - start;
  return static_cast<double>(slice) * threads * passes / s.count() / (1024.0 * 1024.0);
}

void row(const char* name, double ours, double peer, const char* peer_name) {
  std::printf("%-40s %12.1f %12.1f %8.3f   (%s)\n", name, ours, peer, ours / peer, peer_name);
}

uint64_t json_number(const std::string& json, const char* key) {
  const auto at = json.find(std::string("\"") + key + "\":");
  return at == std::string::npos
             ? 0
             : std::strtoull(json.c_str() + at + std::strlen(key) + 3, nullptr, 10);
}

}  // namespace

int main(int argc, char** argv) {
  const int32_t dispatches = argc > 1 ? std::atoi(argv[1]) : 5;
  const qelv::ExportLibrary lib(QELV_LIBRARY);
  if (!lib.is_open()) {
    std::fprintf(stderr, "%s\n", lib.error().c_str());
    return 1;
  }
  auto b1 = QELV_EXPORT(lib, b1);
  auto b2 = QELV_EXPORT(lib, b2);
  auto b3 = QELV_EXPORT(lib, b3);
  auto b7 = QELV_EXPORT(lib, b7);
  auto b11 = QELV_EXPORT(lib, b11);
  auto c2 = QELV_EXPORT(lib, c2);

  char* info_text = c2();
  const std::string info = info_text;
  std::free(info_text);
  if (info.empty()) {
    std::printf("no usable Vulkan device\n");
    return 1;
  }
  const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  std::printf("device %s\n", info.c_str());
  std::printf("%-40s %12s %12s %8s\n", "figure", "ours", "peer", "ratio");

  // Fill bandwidth against memset of the same, already touched, 512 MiB.
  {
    const std::size_t bytes = qelv::gpu::kFillBufferBytes;
    std::unique_ptr<unsigned char[]> host(new unsigned char[bytes]);
    std::memset(host.get(), 0, bytes);
    const double one = memset_mib_per_s(host.get(), bytes, 1, 10);
    const double all = memset_mib_per_s(host.get(), bytes, threads, 10);
    const GpuTestResult visible = b2(0);
    const GpuTestResult device = b3(0);
    row("b2 host-visible fill, MiB/s", visible.value, one, "memset, 1 thread");
    row("b2 host-visible fill, MiB/s", visible.value, all, "memset, all threads");
    row("b3 device-only fill, MiB/s", device.value, one, "memset, 1 thread");
    row("b3 device-only fill, MiB/s", device.value, all, "memset, all threads");
    std::printf("target: b2 and b3 >= 0.8 of the all-thread memset\n");
  }

  // Compute against the host's FMA peak on every thread.
  {
    const double peak = b11(1000, static_cast<int32_t>(threads));
    const GpuTestResult ours = b1(dispatches, 0);
    const qelv::gpu::GpuOutcome variant =
        qelv::gpu::run_compute_benchmark(dispatches, 0, compute_fma_chains);
    row("b1 compute, GFLOP/s", ours.value, peak, "b11, all threads");
    row("[variant: 4 chains, bench only] GFLOP/s", variant.value, peak, "b11, all threads");
  }

  // One pass of the video-memory test.
  {
    const GpuTestResult pass = b7(1, 0);
    const uint64_t memory = json_number(info, "memory");
    const uint64_t buffers = static_cast<uint64_t>(memory * 0.9) / (256ull << 20);
    const double seconds = pass.value / 1000.0;
    const double gib = buffers * 0.25 * 5;  // five patterns over every buffer
    std::printf("%-40s %12.2f   (%" PRIu64 " buffers of 256 MiB, 5 patterns)\n",
                "b7 seconds per pass", seconds, buffers);
    std::printf("%-40s %12.2f\n", "b7 GiB verified per second", seconds > 0 ? gib / seconds : 0.0);
  }
  return 0;
}
