/* libqelv: compute benchmarks and network diagnostics, exported as plain C functions.
 *
 * Every export runs on the calling thread and returns its result by value. Failures
 * never unwind into the caller: an export returns its failure value or, where its rule
 * says so, ends the process. One-byte booleans are read from their low byte only. */
#ifndef QELV_H
#define QELV_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define QELV_NOEXCEPT noexcept
extern "C" {
#else
#define QELV_NOEXCEPT
#endif

#define QELV_API __attribute__((visibility("default")))

#ifdef __cplusplus
#define QELV_STATIC_ASSERT(cond) static_assert(cond, #cond)
#else
#define QELV_STATIC_ASSERT(cond) _Static_assert(cond, #cond)
#endif

/* Result of the GPU tests: `value` is -1 when the test did not run; `device_key` names
 * the device that ran it (vendor_id << 16 | device_id), 0 when none could be set up. */
typedef struct GpuTestResult {
  int32_t value;
  uint32_t padding; /* always zero */
  uint64_t device_key;
} GpuTestResult;
QELV_STATIC_ASSERT(sizeof(GpuTestResult) == 16);
QELV_STATIC_ASSERT(offsetof(GpuTestResult, value) == 0);
QELV_STATIC_ASSERT(offsetof(GpuTestResult, padding) == 4);
QELV_STATIC_ASSERT(offsetof(GpuTestResult, device_key) == 8);

/* Result of the memory latency test. */
typedef struct LatencyResult {
  double ns_per_load; /* nanoseconds per dependent load */
  double loads;       /* timed loads the figure was measured over */
} LatencyResult;
QELV_STATIC_ASSERT(sizeof(LatencyResult) == 16);
QELV_STATIC_ASSERT(offsetof(LatencyResult, ns_per_load) == 0);
QELV_STATIC_ASSERT(offsetof(LatencyResult, loads) == 8);

/* ---- Dependent-chain CPU tests: operations per second, -1.0 when either argument
 *      is 0 or negative, when the processor lacks AVX, or on an internal failure. ---- */

QELV_API double b8(int32_t duration_ms, int32_t threads) QELV_NOEXCEPT;  /* 4-lane float multiply */
QELV_API double b9(int32_t duration_ms, int32_t threads) QELV_NOEXCEPT;  /* double add/sub/mul */
QELV_API double b10(int32_t duration_ms, int32_t threads) QELV_NOEXCEPT; /* 64-bit integer */

/* ---- Throughput kernels and memory ---- */

/* ---- Hashing, compression and the stress check ---- */

/* BLAKE3 hashing of random data for duration_ms: MiB/s of input; -1.0 when duration_ms
 * is 0 or less or on an internal failure. */
QELV_API double b4(int32_t duration_ms) QELV_NOEXCEPT;

/* Parallel gzip (level 3, 131,072-byte blocks) of the built-in 5,320,108-byte XML
 * corpus, in whole rounds until duration_ms has passed (at least one round): MiB/s of
 * input. One worker thread when single_thread (its low byte only) is non-zero, else one
 * per online logical processor. -1.0 when duration_ms is 0 or less or on an internal
 * failure. */
QELV_API double b5(int32_t duration_ms, bool single_thread) QELV_NOEXCEPT;

/* Stress check: one loop per logical processor compresses the corpus again and again
 * and compares the output with the built-in gzip copy. Returns true once every loop has
 * met output that differs; on a machine that computes correctly it never returns. An
 * internal failure ends the process. */
QELV_API bool s1(void) QELV_NOEXCEPT;

/* ---- GPU ---- */

/* ---- Storage ---- */

/* ---- Neural engine ---- */

/* ---- Process and file costs ---- */

/* ---- DNS benchmark run ---- */

/* ---- Traceroute run ---- */

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* QELV_H */
