/*
 * Measures multiply-add throughput with five interchangeable loops. A kind is chosen from the
 * processor's features or named by the caller, checked against those features, given fresh start
 * values and wrapped as a ThroughputLoop for the frame to drive. The accumulators are a local of
 * each run, so parallel runs share none of them. A kind's loop, its kernel_shape entry and its
 * start values must agree, because the rate is computed from the shape and not from what the loop
 * really did.
 */
#include "cpu/throughput_kernels.h"

#include "cpu/fma_library.h"
#include "cpu/throughput_frame.h"

extern "C" {
// Each pair works in place on the storage of an Accumulators: turns does 16 rounds per turn, round
// does a single one.
void qelv_fma_avx2_turns(float* acc, uint64_t turns);
void qelv_fma_avx2_round(float* acc);
void qelv_fma_sse_turns(float* acc, uint64_t turns);
void qelv_fma_sse_round(float* acc);
void qelv_fma_scalar_turns(float* acc, uint64_t turns);
void qelv_fma_scalar_round(float* acc);
void qelv_integer_turns(uint64_t* acc, uint64_t turns);
void qelv_integer_round(uint64_t* acc);
}

namespace qelv {
namespace {

// The single-precision values nearest to 1.00, 1.01, ..., 1.13.
constexpr float kFloatStarts[14] = {1.00f, 1.01f, 1.02f, 1.03f, 1.04f, 1.05f, 1.06f,
                                    1.07f, 1.08f, 1.09f, 1.10f, 1.11f, 1.12f, 1.13f};
// Indexed up to the integer shape's accumulator count, so a larger count needs more entries here.
constexpr uint64_t kIntegerStarts[10] = {1, 3, 5, 7, 11, 13, 17, 19, 23, 29};

// The loop functions are template arguments so that the lambdas capture nothing and convert to the
// plain function pointers ThroughputLoop holds. The result points into acc, which must outlive it.
template <void (*Turns)(float*, uint64_t), void (*Round)(float*)>
ThroughputLoop float_loop(Accumulators& acc, const KernelShape& shape) {
  return {
      acc.f,
      [](void* p) { Round(static_cast<float*>(p)); },
      [](void* p, uint64_t n) { Turns(static_cast<float*>(p), n); },
      [](const void* p) {
        // Which kernel filled the storage does not matter for the barrier: every
        // accumulator lane it used is part of the sum, unused storage adds a constant.
        const float* f = static_cast<const float*>(p);
        double sum = 0.0;
        // Covers the full storage for every float kernel; start_accumulators has zeroed the slots
        // a narrower kernel leaves unused, so no indeterminate value is read.
        for (int i = 0; i < 14 * 8; ++i) sum += f[i];
        optimisation_barrier(sum);
      },
      shape.operations_per_turn,
  };
}

// Uses the u member of the union, so acc must come from start_accumulators for the integer kind.
ThroughputLoop integer_loop(Accumulators& acc) {
  return {
      acc.u,
      [](void* p) { qelv_integer_round(static_cast<uint64_t*>(p)); },
      [](void* p, uint64_t n) { qelv_integer_turns(static_cast<uint64_t*>(p), n); },
      [](const void* p) {
        const uint64_t* u = static_cast<const uint64_t*>(p);
        uint64_t sum = 0;
        for (int i = 0; i < 10; ++i) sum += u[i];  // wraps
        optimisation_barrier(sum);
      },
      kernel_shape(ThroughputKernelKind::integer).operations_per_turn,
  };
}

// Binds a kind to its loops over acc without checking features; callers do that before running the
// loop.
ThroughputLoop loop_for(ThroughputKernelKind kind, Accumulators& acc) {
  const KernelShape shape = kernel_shape(kind);
  switch (kind) {
    case ThroughputKernelKind::avx2_fma:
      return float_loop<qelv_fma_avx2_turns, qelv_fma_avx2_round>(acc, shape);
    case ThroughputKernelKind::sse_fma:
      return float_loop<qelv_fma_sse_turns, qelv_fma_sse_round>(acc, shape);
    case ThroughputKernelKind::scalar_fma:
      return float_loop<qelv_fma_scalar_turns, qelv_fma_scalar_round>(acc, shape);
    case ThroughputKernelKind::scalar_library:
      return float_loop<fma_library_turns, fma_library_round>(acc, shape);
    case ThroughputKernelKind::integer:
      break;
  }
  return integer_loop(acc);
}

// The library and integer kernels need no optional instruction set. AVX2 alone is not enough for
// the widest loop, which also uses FMA.
bool usable(ThroughputKernelKind kind, const CpuFeatures& f) {
  switch (kind) {
    case ThroughputKernelKind::avx2_fma:
      return f.avx2 && f.fma;
    case ThroughputKernelKind::sse_fma:
    case ThroughputKernelKind::scalar_fma:
      return f.fma;
    case ThroughputKernelKind::scalar_library:
    case ThroughputKernelKind::integer:
      break;
  }
  return true;
}

}  // namespace

double run_throughput_kernel(ThroughputKernelKind kind, int32_t duration_ms) {
  // Has to come before the frame, whose warm-up already enters the loop and would fault on an
  // unsupported instruction.
  if (!usable(kind, cpu_features())) return -1.0;
  Accumulators acc = start_accumulators(kind);
  // The loop keeps a pointer to acc, which stays alive until the frame returns. Warm-up,
  // calibration and timed run all continue on the same values.
  return run_throughput_frame(loop_for(kind, acc), duration_ms);
}

KernelShape kernel_shape(ThroughputKernelKind kind) {
  auto shape = [](int accumulators, int lanes) {
    // The 2 counts the multiply and the add of one step. For AVX2 that is 16 x 14 x 8 x 2 = 3584
    // operations per turn, for the integer kernel 16 x 10 x 1 x 2 = 320.
    return KernelShape{accumulators, lanes, 16.0 * accumulators * lanes * 2};
  };
  switch (kind) {
    case ThroughputKernelKind::avx2_fma:
      return shape(14, 8);
    case ThroughputKernelKind::sse_fma:
      return shape(14, 4);
    case ThroughputKernelKind::scalar_fma:
      return shape(10, 1);
    case ThroughputKernelKind::scalar_library:
      return shape(kLibraryAccumulators, 1);
    case ThroughputKernelKind::integer:
      break;
  }
  return shape(10, 1);
}

Accumulators start_accumulators(ThroughputKernelKind kind) {
  // Zeroes the whole storage, including slots the kernel does not step.
  Accumulators acc{};
  const KernelShape shape = kernel_shape(kind);
  if (kind == ThroughputKernelKind::integer) {
    for (int i = 0; i < shape.accumulators; ++i) acc.u[i] = kIntegerStarts[i];
    return acc;
  }
  // Lanes of one accumulator lie next to each other: with 4 lanes, lane 3 of accumulator 5 is f[5
  // * 4 + 3] = f[23].
  for (int i = 0; i < shape.accumulators; ++i)
    for (int lane = 0; lane < shape.lanes; ++lane) acc.f[i * shape.lanes + lane] = kFloatStarts[i];
  return acc;
}

// Goes around the frame, so nothing is timed, and n = 0 reaches the loop itself.
void run_kernel_turns(ThroughputKernelKind kind, Accumulators& acc, uint64_t n) {
  const ThroughputLoop loop = loop_for(kind, acc);
  loop.turns(loop.accumulators, n);
}

// Tested from widest to narrowest. AVX2 without FMA falls through to the library kernel, as every
// vector loop here needs FMA.
ThroughputKernelKind best_kernel_for(const CpuFeatures& f) {
  if (f.avx2 && f.fma) return ThroughputKernelKind::avx2_fma;
  if (f.fma) return ThroughputKernelKind::sse_fma;
  return scalar_kernel_for(f);
}

ThroughputKernelKind scalar_kernel_for(const CpuFeatures& f) {
  return f.fma ? ThroughputKernelKind::scalar_fma : ThroughputKernelKind::scalar_library;
}

double throughput_kernel_avx2_fma(int32_t duration_ms) {
  return run_throughput_kernel(ThroughputKernelKind::avx2_fma, duration_ms);
}

double throughput_kernel_sse_fma(int32_t duration_ms) {
  return run_throughput_kernel(ThroughputKernelKind::sse_fma, duration_ms);
}

double throughput_kernel_scalar_fma(int32_t duration_ms) {
  return run_throughput_kernel(ThroughputKernelKind::scalar_fma, duration_ms);
}

double throughput_kernel_integer_asm(int32_t duration_ms) {
  return run_throughput_kernel(ThroughputKernelKind::integer, duration_ms);
}

double throughput_kernel_scalar(int32_t duration_ms) {
  return run_throughput_kernel(scalar_kernel_for(cpu_features()), duration_ms);
}

// best_kernel_for returns only kinds whose features are set, so the check in run_throughput_kernel
// passes.
double throughput_kernel_best(int32_t duration_ms) {
  return run_throughput_kernel(best_kernel_for(cpu_features()), duration_ms);
}

}  // namespace qelv
