/*
 * Tests the kernels in layers: which kind is chosen for given features, the shape and start values
 * of each kind, the exact arithmetic of its loop, and finally a short timed run. The arithmetic
 * test steps the loops directly, without the frame, so its results do not depend on timing. Kinds
 * this processor cannot run are left out there, and must give -1.0 in the timed test.
 */
#include "cpu/throughput_kernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace qelv {
namespace {

using Kind = ThroughputKernelKind;

const char* name(Kind k) {
  switch (k) {
    case Kind::avx2_fma:
      return "avx2_fma";
    case Kind::sse_fma:
      return "sse_fma";
    case Kind::scalar_fma:
      return "scalar_fma";
    case Kind::scalar_library:
      return "scalar_library";
    case Kind::integer:
      break;
  }
  return "integer";
}

// Repeats the rule of usable(), which is local to the kernels' source file; the two must change
// together.
bool usable_here(Kind k) {
  const CpuFeatures& f = cpu_features();
  if (k == Kind::avx2_fma) return f.avx2 && f.fma;
  if (k == Kind::sse_fma || k == Kind::scalar_fma) return f.fma;
  return true;
}

// The loops below cover just these kinds, so a new kind has to be added here to be tested.
const Kind kAllKinds[] = {Kind::avx2_fma, Kind::sse_fma, Kind::scalar_fma, Kind::scalar_library,
                          Kind::integer};

// The three flags are avx, avx2 and fma, in that order. They are made up for each row, so every
// choice is tested on any processor.
TEST(KernelChoice, FollowsTheDetectedFeatures) {
  const struct {
    const char* what;
    CpuFeatures features;
    Kind best, scalar;
  } cases[] = {
      {"AVX2 and FMA", {true, true, true}, Kind::avx2_fma, Kind::scalar_fma},
      {"FMA only", {true, false, true}, Kind::sse_fma, Kind::scalar_fma},
      {"AVX2 without FMA", {true, true, false}, Kind::scalar_library, Kind::scalar_library},
      {"AVX only", {true, false, false}, Kind::scalar_library, Kind::scalar_library},
      {"neither", {false, false, false}, Kind::scalar_library, Kind::scalar_library},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(best_kernel_for(c.features), c.best) << c.what;
    EXPECT_EQ(scalar_kernel_for(c.features), c.scalar) << c.what;
  }
}

TEST(KernelShape, CountsTwoOperationsPerStepOverSixteenRounds) {
  const struct {
    Kind kind;
    int accumulators, lanes;
    double operations_per_turn;
  } cases[] = {
      {Kind::avx2_fma, 14, 8, 3584},  {Kind::sse_fma, 14, 4, 1792},
      {Kind::scalar_fma, 10, 1, 320}, {Kind::scalar_library, 8, 1, 256},
      {Kind::integer, 10, 1, 320},
  };
  // The operation counts are small whole numbers, exact in a double, so plain equality is right.
  for (const auto& c : cases) {
    const KernelShape s = kernel_shape(c.kind);
    EXPECT_EQ(s.accumulators, c.accumulators) << name(c.kind);
    EXPECT_EQ(s.lanes, c.lanes) << name(c.kind);
    EXPECT_EQ(s.operations_per_turn, c.operations_per_turn) << name(c.kind);
  }
}

TEST(StartAccumulators, HoldTheTableValuesInEveryLane) {
  const Accumulators v = start_accumulators(Kind::avx2_fma);
  for (int lane = 0; lane < 8; ++lane) {
    EXPECT_EQ(v.f[lane], 1.0f);
    // Accumulator 13 is the last one, at f[104] to f[111], the end of the storage.
    EXPECT_EQ(v.f[13 * 8 + lane], 1.13f);
  }
  EXPECT_EQ(start_accumulators(Kind::sse_fma).f[5 * 4 + 3], 1.05f);
  EXPECT_EQ(start_accumulators(Kind::scalar_fma).f[9], 1.09f);
  EXPECT_EQ(start_accumulators(Kind::scalar_library).f[7], 1.07f);
  // The library kernel has 8 accumulators, so f[8] is the first unused slot and must be zero.
  EXPECT_EQ(start_accumulators(Kind::scalar_library).f[8], 0.0f);
  const uint64_t primes[] = {1, 3, 5, 7, 11, 13, 17, 19, 23, 29};
  const Accumulators i = start_accumulators(Kind::integer);
  for (int k = 0; k < 10; ++k) EXPECT_EQ(i.u[k], primes[k]);
  // The step constants have the bit patterns the results are defined by.
  uint32_t bits;
  // Copying the bytes compares exact bits without reading a float through an integer pointer.
  std::memcpy(&bits, &kFmaMultiplier, 4);
  EXPECT_EQ(bits, 0x3F800001u);
  std::memcpy(&bits, &kFmaAddend, 4);
  EXPECT_EQ(bits, 0x33D6BF95u);
}

// The reference: `turns` x 16 fused steps from the start values, computed here with
// fmaf / wrapping integers, compared bit for bit with what the kernel's loop leaves.
// This pins the accumulator count, the lanes, the rounds per turn and the constants.
TEST(KernelTurns, StepEveryAccumulatorSixteenTimesPerTurn) {
  for (Kind kind : kAllKinds) {
    if (!usable_here(kind)) continue;
    const KernelShape shape = kernel_shape(kind);
    // 0 turns must change nothing, 1 turn is 16 steps, and 3 turns are 48 steps, which shows that
    // values carry over from turn to turn.
    for (uint64_t turns : {0, 1, 3}) {
      Accumulators acc = start_accumulators(kind);
      // Copied before the run, because the kernel changes acc in place.
      Accumulators expected = acc;
      run_kernel_turns(kind, acc, turns);
      const int steps = static_cast<int>(16 * turns);
      if (kind == Kind::integer) {
        for (int i = 0; i < 10; ++i)
          for (int s = 0; s < steps; ++s)
            expected.u[i] = expected.u[i] * kIntegerMultiplier + kIntegerAddend;
        for (int i = 0; i < 10; ++i) EXPECT_EQ(acc.u[i], expected.u[i]) << name(kind) << i;
        // The integer kernel uses the u member of the union, so the float comparison below must
        // not run for it.
        continue;
      }
      // fmaf rounds once per step. A separate multiply and add would round twice and could differ
      // in the last bit, which the exact comparison would catch. Lanes are independent, so each
      // can be stepped to the end on its own.
      for (int i = 0; i < shape.accumulators * shape.lanes; ++i)
        for (int s = 0; s < steps; ++s)
          expected.f[i] = std::fmaf(expected.f[i], kFmaMultiplier, kFmaAddend);
      for (int i = 0; i < 14 * 8; ++i)  // unused storage stays untouched
        EXPECT_EQ(acc.f[i], expected.f[i]) << name(kind) << " turns " << turns << " at " << i;
    }
  }
}

TEST(ThroughputKernels, EachReturnsAPositiveRate) {
  for (Kind kind : kAllKinds) {
    const double rate = run_throughput_kernel(kind, 1);
    // An unsupported kind must be refused with -1.0 rather than fault.
    if (!usable_here(kind)) {
      EXPECT_EQ(rate, -1.0) << name(kind);
      continue;
    }
    EXPECT_GT(rate, 0.0) << name(kind);
    EXPECT_TRUE(std::isfinite(rate)) << name(kind);
  }
}

}  // namespace
}  // namespace qelv
