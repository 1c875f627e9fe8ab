/*
 * Steps the assembly chains a fixed number of turns by giving them a counting predicate in place
 * of the stopwatch, then compares the state with the same arithmetic done in C++. Just the last
 * test uses real time.
 */
#include "cpu_legacy/chain_kernels.h"

#include <gtest/gtest.h>

#include <cmath>

#include "cpu_legacy/chain_throughput.h"
#include "platform/cpu_features.h"

namespace qelv {
namespace {

// A predicate that lets the assembly loop run exactly `turns` turns.
struct TurnLimit {
  int left;
  // The decrement happens on every call: with left = 1 the first call gives true, the second
  // false. A used limit is spent, so each run needs a new one.
  static bool next(void* self) { return static_cast<TurnLimit*>(self)->left-- > 0; }
};

class ChainKernels : public ::testing::Test {
 protected:
  void SetUp() override {
    // The loops would fault without AVX; skipping in SetUp keeps the test body from running.
    if (!cpu_features().avx) GTEST_SKIP() << "processor without AVX";
  }
};

TEST_F(ChainKernels, OneFloatTurnUpdatesFromTheNewValues) {
  FloatChainState s = float_chain_start();
  TurnLimit one{1};
  float_chain_run(&s, &TurnLimit::next, &one);
  const double t = 0.49999975;
  const double a = (((1.0 + -1.0) + -1.0) - -1.0) * t;
  const double b = (((a + -1.0) - -1.0) + -1.0) * t;
  // Uses the new a and b; with the old ones c would be (1 + 1 - 1 - 1) * t = 0.
  const double c = (((a - b) + -1.0) + -1.0) * t;
  const double d = ((((-a) + b) + c) + -1.0) * t;
  EXPECT_EQ(s.a, 0.0);
  EXPECT_EQ(s.b, -0.49999975);
  // Exact equality holds only if the loop rounds in the same order as the parentheses above.
  EXPECT_EQ(s.c, c);
  EXPECT_EQ(s.d, d);
  EXPECT_NEAR(s.c, -0.74999975, 1e-8);
  EXPECT_NEAR(s.d, -1.12499919, 1e-8);
  EXPECT_EQ(s.turns, 1.0);
  EXPECT_EQ(s.t, t);
}

TEST_F(ChainKernels, IntegerChainStaysAtItsFixedPoint) {
  IntegerChainState s = integer_chain_start();
  TurnLimit many{1000};
  integer_chain_run(&s, &TurnLimit::next, &many);
  EXPECT_EQ(s.x, 1);
  EXPECT_EQ(s.y, 2);
  EXPECT_EQ(s.z, 3);
  EXPECT_EQ(s.turns, 1000.0);
}

TEST_F(ChainKernels, IntegerChainWrapsAndUsesNewValues) {
  IntegerChainState s{3, 7, 20, 0.0};
  TurnLimit one{1};
  integer_chain_run(&s, &TurnLimit::next, &one);
  // p = 4, q = 13; x = 3*13*4 = 156; y = 7*156 = 1092; z = (20-1092)*(1092+156)
  EXPECT_EQ(s.x, 156);
  // The old x and y would give z = (20 - 7) * (7 + 3) = 130 instead of -1337856.
  EXPECT_EQ(s.y, 1092);
  EXPECT_EQ(s.z, (20 - 1092) * (1092 + 156));
}

TEST_F(ChainKernels, SimdTurnIsFourMultiplyPairsPerLane) {
  const SimdTables t = make_simd_tables();
  SimdChainState s = simd_chain_start(t.a.data(), t.b.data());
  TurnLimit one{1};
  simd_chain_run(&s, &TurnLimit::next, &one);
  for (int lane = 0; lane < 4; ++lane) {
    float v = t.b[lane];
    // The grouping matters, since float multiplication rounds after each product.
    for (int k = 0; k < 4; ++k) v = (t.a[lane] * v) * t.b[lane + 2];
    EXPECT_EQ(s.v[lane], v) << "lane " << lane;
    EXPECT_EQ(s.m1[lane], t.a[lane]);
    EXPECT_EQ(s.m2[lane], t.b[lane + 2]);
  }
  EXPECT_EQ(s.turns, 1.0);
}

// The predicate is asked before the first turn, so a refusal there must leave even the turn count
// at zero.
TEST_F(ChainKernels, ZeroTurnsLeaveTheStateAlone) {
  FloatChainState s = float_chain_start();
  TurnLimit none{0};
  float_chain_run(&s, &TurnLimit::next, &none);
  EXPECT_EQ(s.a, 1.0);
  EXPECT_EQ(s.turns, 0.0);
}

TEST_F(ChainKernels, OneMillisecondGivesAFinitePositiveRate) {
  const SimdTables t = make_simd_tables();
  // The kernels run one after another while the list is built, so they do not compete for the
  // processor.
  for (double rate :
       {float_kernel(1), integer_kernel(1), simd_kernel_asm_macos(t.a.data(), t.b.data(), 1)}) {
    EXPECT_TRUE(std::isfinite(rate));
    EXPECT_GT(rate, 0.0);
  }
}

}  // namespace
}  // namespace qelv
