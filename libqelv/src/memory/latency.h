// Load-to-use latency: a chain of dependent loads chased through a ring of 32-bit
// indices, randomly linked into one cycle so that every step is a cache miss once the
// ring outgrows the caches.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "qelv.h"

namespace qelv {

inline constexpr uint32_t kLargestRingKib = 4'194'303;  // the ring's bytes fit 32 bits

// How one call runs: `size_kib` x 256 entries (0 for a size of 0, sizes above the
// largest counted as the largest) and the number of timed loads for that size.
struct LatencyPlan {
  uint64_t entries;
  uint64_t timed_loads;
};
LatencyPlan latency_plan(uint32_t size_kib);

// Links ring[i] = i into one random cycle with Sattolo's shuffle.
void link_into_one_cycle(std::vector<uint32_t>& ring, std::mt19937_64& random);

// Nanoseconds per dependent load and the number of timed loads; {0, 0} for a size of 0.
LatencyResult test1(uint32_t size_kib);

}  // namespace qelv
