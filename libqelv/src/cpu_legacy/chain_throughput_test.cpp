/*
 * Checks the table values, the cap on items and the order of summing exactly, while the timed
 * tests are only checked for plausible rates, since their figures depend on the machine.
 */
#include "cpu_legacy/chain_throughput.h"

#include <gtest/gtest.h>

#include <cmath>

#include "cpu_legacy/chain_kernels.h"
#include "platform/cpu_features.h"
#include "platform/work_pool.h"

namespace qelv {
namespace {

TEST(SimdTables, StartWithTheKnownValues) {
  const SimdTables t = make_simd_tables();
  const float a[] = {2.302585f, 10.81260f, 11.57788f, 3.976149f};
  const float b[] = {22.5f, 22.03369f, 20.66374f, 18.47533f, 15.60453f, 12.22984f};
  // The tolerance is relative, 5e-6 of each expected value. For example, a[1] is 10 * sin(1) +
  // ln(11) = 10.81260.
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(t.a[i], a[i], 5e-6 * std::fabs(a[i])) << i;
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(t.b[i], b[i], 5e-6 * std::fabs(b[i])) << i;
}

TEST(SimdTables, OnlyTheFirstValuesReachTheChain) {
  if (!cpu_features().avx) GTEST_SKIP() << "processor without AVX";
  SimdTables t = make_simd_tables();
  const SimdChainState before = simd_chain_start(t.a.data(), t.b.data());
  // The changed entries lie just past the values checked above, plus the last of each table. An
  // equal start state shows that none of them feeds the chain.
  t.a[4] = 1e9f;
  t.b[6] = -7.0f;
  t.a[999] = t.b[999] = 0.0f;
  const SimdChainState after = simd_chain_start(t.a.data(), t.b.data());
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(before.m1[i], after.m1[i]);
    EXPECT_EQ(before.v[i], after.v[i]);
    EXPECT_EQ(before.m2[i], after.m2[i]);
  }
}

TEST(ChainItemCount, IsCappedAtTheLogicalProcessors) {
  const uint32_t cpus = logical_processors();
  EXPECT_EQ(chain_item_count(1), 1u);
  EXPECT_EQ(chain_item_count(static_cast<int32_t>(cpus)), cpus);
  EXPECT_EQ(chain_item_count(static_cast<int32_t>(cpus) + 7), cpus);
  EXPECT_EQ(chain_item_count(INT32_MAX), cpus);
}

TEST(SumInOrder, AddsLeftToRight) {
  // (1e16 + 1) + 1 loses both ones; any other order would keep at least one.
  const double rates[] = {1e16, 1.0, 1.0};
  // Doubles near 1e16 are 2 apart, so each added 1 is a tie that rounds back to 1e16. Reversed, 1
  // + 1 makes 2 first, which is large enough to count.
  EXPECT_EQ(sum_in_order(rates, 3), 1e16);
  const double reversed[] = {1.0, 1.0, 1e16};
  EXPECT_EQ(sum_in_order(reversed, 3), 1e16 + 2.0);
}

TEST(ChainTests, EachRunsAndSumsPositiveRates) {
  if (!cpu_features().avx) GTEST_SKIP() << "processor without AVX";
  for (auto test : {test_float, test_integer, test_simd}) {
    const double one = test(2, 1);
    // With one logical processor this still runs a single item, and runs of 2 ms vary, so the two
    // results are not compared with each other.
    const double two = test(2, 2);
    EXPECT_GT(one, 0.0);
    EXPECT_TRUE(std::isfinite(two));
    EXPECT_GT(two, 0.0);
  }
}

}  // namespace
}  // namespace qelv
