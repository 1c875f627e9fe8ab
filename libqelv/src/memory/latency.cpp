/*
 * Measures load latency by walking a ring in which each index read is the address of the next
 * load, so the loads cannot overlap. test1 takes its sizes from latency_plan, links the ring,
 * walks it once untimed, then times the loads on that same ring. The random generator belongs to
 * the calling thread, so concurrent calls share no generator state.
 */
#include "memory/latency.h"

#include <time.h>

#include <algorithm>
#include <numeric>

namespace qelv {
namespace {

std::mt19937_64& thread_random() {
  thread_local std::mt19937_64 random{std::random_device{}()};
  return random;
}

template <typename T>
void keep_observable(T value) {
  // The empty assembly emits no instruction but takes the value as input, so the compiler must
  // really compute it.
  __asm__ volatile("" : : "r"(value));
}

timespec monotonic_now() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts;
}

}  // namespace

LatencyPlan latency_plan(uint32_t size_kib) {
  const uint32_t kib = std::min(size_kib, kLargestRingKib);
  uint64_t loads = 100'000'000;
  if (kib > 131'072)
    loads = 10'000'000 / 30;
  else if (kib > 4'096)
    loads = 10'000'000;
  return {static_cast<uint64_t>(kib) * 256, kib == 0 ? 0 : loads};
}

void link_into_one_cycle(std::vector<uint32_t>& ring, std::mt19937_64& random) {
  std::iota(ring.begin(), ring.end(), 0u);
  for (std::size_t i = ring.size(); i-- > 1;) {
    // j < i, never i itself: that is what makes the permutation a single cycle.
    std::uniform_int_distribution<std::size_t> below_i(0, i - 1);
    std::swap(ring[i], ring[below_i(random)]);
  }
}

LatencyResult test1(uint32_t size_kib) {
  const LatencyPlan plan = latency_plan(size_kib);
  if (plan.entries == 0) return {0.0, 0.0};
  std::vector<uint32_t> ring(plan.entries);
  link_into_one_cycle(ring, thread_random());

  uint32_t index = ring[0];
  // With the load above, this reads each entry once, so the timed part starts on a ring already
  // touched.
  for (uint64_t k = 1; k < plan.entries; ++k) index = ring[index];
  keep_observable(index);

  const timespec start = monotonic_now();
  index = ring[0];
  uint64_t sum = 0;
  for (uint64_t k = 0; k < plan.timed_loads; ++k) {
    index = ring[index];
    // The sum depends on each timed load; without it the loop's result would go unused and could
    // be dropped.
    sum += index;
  }
  const timespec end = monotonic_now();
  keep_observable(sum);

  int64_t sec = end.tv_sec - start.tv_sec;
  int64_t nsec = end.tv_nsec - start.tv_nsec;
  // Borrow a second: from 1.9 s to 3.1 s gives 2 s and -800,000,000 ns, which becomes 1 s and
  // 200,000,000 ns.
  if (nsec < 0) {
    --sec;
    nsec += 1'000'000'000;
  }
  const double loads = static_cast<double>(plan.timed_loads);
  return {(static_cast<double>(sec) + nsec / 1e9) * 1e9 / loads, loads};
}

}  // namespace qelv
