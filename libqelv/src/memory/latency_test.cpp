/*
 * Checks the plan's size limits, the shape of the shuffled ring and the figures test1 returns. The
 * plan and ring tests use exact expectations, while the latency test accepts a wide range because
 * its value depends on the machine. The ring tests seed their own generators, so they repeat the
 * same shuffles on each run.
 */
#include "memory/latency.h"

#include <gtest/gtest.h>

#include <vector>

namespace qelv {
namespace {

TEST(LatencyPlan, SizesTheRingAndTheTimedLoads) {
  const struct {
    uint32_t size_kib;
    uint64_t entries, timed_loads;
  } cases[] = {
      {0, 0, 0},
      {1, 256, 100'000'000},
      {4'096, 4'096ull * 256, 100'000'000},
      {4'097, 4'097ull * 256, 10'000'000},
      {131'072, 131'072ull * 256, 10'000'000},
      {131'073, 131'073ull * 256, 333'333},
      {4'194'303, 4'194'303ull * 256, 333'333},
      {4'194'304, 4'194'303ull * 256, 333'333},  // the ring's bytes would need 33 bits
      {UINT32_MAX, 4'194'303ull * 256, 333'333},
  };
  for (const auto& c : cases) {
    const LatencyPlan p = latency_plan(c.size_kib);
    EXPECT_EQ(p.entries, c.entries) << c.size_kib;
    EXPECT_EQ(p.timed_loads, c.timed_loads) << c.size_kib;
  }
}

// Following the ring from entry 0 must visit every entry once and come back.
uint64_t cycle_length(const std::vector<uint32_t>& ring) {
  uint32_t index = 0;
  uint64_t steps = 0;
  do {
    index = ring[index];
    // The bound ends the walk when the ring closes a loop that misses entry 0: for 256 entries it
    // stops at 257 steps, which cannot equal the expected length.
    ++steps;
  } while (index != 0 && steps <= ring.size());
  return steps;
}

TEST(Ring, IsOneCycleThroughEveryEntry) {
  std::mt19937_64 random(12345);
  for (std::size_t n : {2, 3, 256, 1000}) {
    for (int trial = 0; trial < 20; ++trial) {
      // The filler is no valid index, so an entry the function failed to set would not pass for a
      // link.
      std::vector<uint32_t> ring(n, 0xFFFFFFFF);
      link_into_one_cycle(ring, random);
      EXPECT_EQ(cycle_length(ring), n) << n;
    }
  }
}

TEST(Ring, IsShuffledDifferentlyEachTime) {
  std::mt19937_64 random(7);
  std::vector<uint32_t> first(256), second(256);
  link_into_one_cycle(first, random);
  // The same generator carries on from the first call; reseeding it with the same number would
  // repeat the first ring.
  link_into_one_cycle(second, random);
  EXPECT_NE(first, second);
}

TEST(Test1, SizeZeroRunsNothing) {
  const LatencyResult r = test1(0);
  EXPECT_EQ(r.ns_per_load, 0.0);
  EXPECT_EQ(r.loads, 0.0);
}

TEST(Test1, SmallRingReportsItsLoadsAndAPlausibleLatency) {
  const LatencyResult r = test1(1);
  EXPECT_EQ(r.loads, 100'000'000.0);
  EXPECT_GT(r.ns_per_load, 0.0);
  EXPECT_LT(r.ns_per_load, 1000.0);
}

}  // namespace
}  // namespace qelv
