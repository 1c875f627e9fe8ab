/*
 * Measures copy bandwidth by running the streaming kernel on one thread per physical core, each
 * with its own pair of buffers. test_transfer_mt settles the copy size, allocates and warms the
 * buffers, then hands the same set to run_trial for each trial and keeps the highest figure.
 * Within a trial the threads share a start barrier, a stop flag and a byte total.
 */
#include "memory/transfer.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

#include "memory/copy_kernel.h"
#include "platform/cpu_topology.h"

namespace qelv {
namespace {

constexpr int kTrials = 5;
constexpr auto kTrialLength = std::chrono::milliseconds(400);

void* page_aligned_allocation(std::size_t size, std::size_t page_size, int fill) {
  void* p = nullptr;
  if (posix_memalign(&p, page_size, size) != 0) throw std::bad_alloc();
  // Writing the whole block makes the system back its pages with memory now, not during a timed
  // copy.
  std::memset(p, fill, size);
  return p;
}

std::size_t page_size() {
  const long page = sysconf(_SC_PAGESIZE);
  return page > 0 ? static_cast<std::size_t>(page) : 4096;
}

// One trial: every worker copies until the stop flag is set; returns MB/s.
double run_trial(const std::vector<ThreadBuf>& buffers, uint64_t copy_size) {
  // One place more than there are workers: the calling thread arrives too, so no copy starts
  // before it does.
  std::barrier start_line(static_cast<std::ptrdiff_t>(buffers.size() + 1));
  std::atomic<bool> stop{false};
  std::atomic<uint64_t> bytes{0};
  std::vector<std::thread> workers;
  workers.reserve(buffers.size());
  for (const ThreadBuf& buf : buffers) {
    // The two pointers are captured by value; the barrier, flag and total are captured by
    // reference, which is sound because the workers are joined before these locals go away.
    workers.emplace_back([&, dst = buf.aligned_destination(), src = buf.aligned_source()] {
      start_line.arrive_and_wait();
      uint64_t moved = 0;
      // The flag is read before every copy, so a copy in progress always finishes.
      while (!stop.load(std::memory_order_relaxed)) {
        a(dst, src, static_cast<int64_t>(copy_size));
        // Counts the requested size, not the rounded-up one: a size of 100 adds 100 though the
        // kernel moves 128, and a size of 0 adds nothing.
        moved += copy_size;
      }
      // One addition per worker keeps the shared counter out of the copy loop. Relaxed order is
      // enough, since the total is read after the joins.
      bytes.fetch_add(moved, std::memory_order_relaxed);
    });
  }
  const auto start = std::chrono::steady_clock::now();
  start_line.arrive_and_wait();
  std::this_thread::sleep_for(kTrialLength);
  stop.store(true, std::memory_order_relaxed);
  for (std::thread& w : workers) w.join();
  // Read after the joins, so the time spent finishing the last copies is counted along with their
  // bytes.
  const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
  return static_cast<double>(bytes.load()) / seconds.count() / 1'000'000.0;
}

}  // namespace

uint64_t transfer_copy_size(unsigned threads, uint32_t bytes_per_thread) {
  // The thread count is a divisor and must not be 0. With 8 threads the cap is 2,147,483,648 / 16
  // = 134,217,728 bytes.
  const uint64_t cap = 2'147'483'648ull / (2ull * threads);
  return std::min<uint64_t>(cap, bytes_per_thread);
}

void ThreadBuf::Free::operator()(void* p) const noexcept { std::free(p); }

ThreadBuf::ThreadBuf(uint64_t copy_size, std::size_t page)
    : allocation_size_(static_cast<std::size_t>(copy_size) + page + 64),
      source_(page_aligned_allocation(allocation_size_, page, 1)),
      destination_(page_aligned_allocation(allocation_size_, page, 0)) {}

uint32_t round_mb_per_s(double best) {
  // Written as a negated comparison so that not-a-number, which fails any ordering test, also
  // returns 0.
  if (!(best > 0.0)) return 0;
  // Must precede the cast: converting a floating-point value outside the target's range is
  // undefined.
  if (best >= 4'294'967'295.0) return UINT32_MAX;
  return static_cast<uint32_t>(std::round(best));
}

uint32_t test_transfer_mt(uint32_t bytes_per_thread) {
  const unsigned threads = physical_cores();
  const uint64_t copy_size = transfer_copy_size(threads, bytes_per_thread);
  const std::size_t page = page_size();

  std::vector<ThreadBuf> buffers;
  buffers.reserve(threads);
  for (unsigned t = 0; t < threads; ++t) {
    const ThreadBuf& buf = buffers.emplace_back(copy_size, page);
    // Untimed: touches every page of both buffers before the trials.
    a(buf.aligned_destination(), buf.aligned_source(), static_cast<int64_t>(copy_size));
  }

  double best = 0.0;
  for (int trial = 0; trial < kTrials; ++trial)
    best = std::max(best, run_trial(buffers, copy_size));
  return round_mb_per_s(best);
}

}  // namespace qelv
