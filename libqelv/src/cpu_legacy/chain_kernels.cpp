/*
 * Times three serial arithmetic chains whose turn loops are in assembly. Each kernel builds a
 * start state, timed_run steps it until the stopwatch predicate says stop, and the turns counted
 * in the state are scaled by the operations per turn. There is no AVX check here, so callers must
 * make it first.
 */
#include "cpu_legacy/chain_kernels.h"

#include <cstddef>
#include <utility>

#include "cpu_legacy/stopwatch.h"
#include "platform/raw_clock.h"

namespace qelv {

// The assembly addresses fields by fixed offsets, so moving a field must fail the build: five
// doubles before turns make 40 bytes.
static_assert(offsetof(FloatChainState, turns) == 40);
static_assert(offsetof(IntegerChainState, turns) == 24);
static_assert(offsetof(SimdChainState, v) == 16 && offsetof(SimdChainState, m2) == 32 &&
              offsetof(SimdChainState, turns) == 48);

namespace {

// Called before every turn; context must be the Stopwatch that timed_run passes.
bool stopwatch_predicate(void* context) {
  return stopwatch_running_nomul(*static_cast<const Stopwatch*>(context));
}

// Runs one chain until the duration is over; returns (turns, seconds).
template <typename State, typename Loop>
std::pair<double, double> timed_run(int32_t duration_ms, State& state, Loop loop) {
  Stopwatch sw = start_stopwatch(duration_ms);
  loop(&state, &stopwatch_predicate, &sw);
  // Read after the loop has ended, so a last turn that overruns the duration is timed as well as
  // counted.
  const int64_t end_ns = to_ns(raw_clock_now());
  return {state.turns, stopwatch_seconds(sw, end_ns)};
}

}  // namespace

FloatChainState float_chain_start() { return {1.0, -1.0, -1.0, -1.0, 0.49999975, 0.0}; }

// These values reproduce themselves, so the chain never grows: y = 2 * 1 = 2 and z = (3 - 2) * (2
// + 1) = 3.
IntegerChainState integer_chain_start() { return {1, 2, 3, 0.0}; }

SimdChainState simd_chain_start(const float* table_a, const float* table_b) {
  SimdChainState s{};
  for (int i = 0; i < 4; ++i) {
    s.m1[i] = table_a[i];
    s.v[i] = table_b[i];
    // Reads up to table_b[5], so table_b needs at least six floats and table_a four.
    s.m2[i] = table_b[i + 2];
  }
  return s;
}

double float_kernel_asm_macos(int32_t duration_ms) {
  FloatChainState s = float_chain_start();
  auto [turns, seconds] = timed_run(duration_ms, s, float_chain_run);
  // Four updates, each with three additions or subtractions and one multiplication, make 16.
  return (turns / seconds) * 16.0;
}

double integer_kernel_asm_macos(int32_t duration_ms) {
  IntegerChainState s = integer_chain_start();
  auto [turns, seconds] = timed_run(duration_ms, s, integer_chain_run);
  return (turns / seconds) * 11.0;
}

double simd_kernel_asm_macos(const float* table_a, const float* table_b, int32_t duration_ms) {
  SimdChainState s = simd_chain_start(table_a, table_b);
  auto [turns, seconds] = timed_run(duration_ms, s, simd_chain_run);
  // Four pairs of multiplications on four lanes make 4 x 2 x 4 = 32.
  return (turns * 32.0) / seconds;
}

double float_kernel(int32_t duration_ms) { return float_kernel_asm_macos(duration_ms); }

double integer_kernel(int32_t duration_ms) { return integer_kernel_asm_macos(duration_ms); }

}  // namespace qelv
