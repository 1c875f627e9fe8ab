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

/* Peak arithmetic throughput with many independent accumulators, summed over
 * min(threads, online logical processors) items. -1.0 when either argument is below 1
 * or on an internal failure; an item that fails adds -1.0 to the sum. Each call takes
 * about 250 ms (warm-up and calibration) more than duration_ms. */
QELV_API double b11(int32_t duration_ms, int32_t threads) QELV_NOEXCEPT; /* widest FP, GFLOP/s */
QELV_API double b12(int32_t duration_ms, int32_t threads) QELV_NOEXCEPT; /* one-lane, GFLOP/s */
QELV_API double b13(int32_t duration_ms, int32_t threads) QELV_NOEXCEPT; /* integer, Gop/s */

/* Load-to-use latency over a random ring of size_kib KiB (1 to 4,194,303; a larger size
 * counts as 4,194,303, and 0 returns {0.0, 0.0} without running). */
QELV_API LatencyResult b6(uint32_t size_kib) QELV_NOEXCEPT;

/* Copy bandwidth in MB/s (10^6 bytes per second): one thread per physical core copies
 * min(bytes_per_thread, 2 GiB / (2 x threads)) bytes again and again for 400 ms; the best
 * of five trials, rounded. */
QELV_API uint32_t b14(uint32_t bytes_per_thread) QELV_NOEXCEPT;

/* The streaming copy kernel: copies whole 64-byte blocks, at least one, with
 * non-temporal stores and no store fence. Both addresses must be 16-byte aligned and both
 * regions must hold count rounded up to a multiple of 64 bytes (64 for a count of 0 or
 * less); nothing is checked. */
QELV_API void a1(void* dst, const void* src, int64_t count) QELV_NOEXCEPT;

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

/* Every GPU test runs on the device that device_key names (vendor_id in the upper and
 * device_id in the lower 16 bits) or, for keys 0, 1, 0x10000, 0x10001 and keys that name
 * no usable device, on the automatically chosen one (discrete before integrated before
 * virtual before CPU). Without a usable device: value -1, device_key 0. */
/* GFLOP/s over `count` dispatches (0 for a count of 0 or less) */
QELV_API GpuTestResult b1(int32_t count, uint32_t device_key) QELV_NOEXCEPT;
QELV_API GpuTestResult b2(uint32_t device_key) QELV_NOEXCEPT; /* fill, host-visible, MiB/s */
QELV_API GpuTestResult b3(uint32_t device_key) QELV_NOEXCEPT; /* fill, device-only, MiB/s */
/* Video-memory test: fills up to 90% of the device-local memory with 256 MiB buffers and
 * writes and verifies five patterns in each, in whole passes until duration_ms has passed
 * (exactly one pass for 1; none for 0 or less). Returns the elapsed milliseconds, 0 after
 * a problem (with one "[VRAM]" line on standard output), -1 when it cannot start. */
QELV_API GpuTestResult b7(int32_t duration_ms, uint32_t device_key) QELV_NOEXCEPT;
/* JSON of the automatically chosen device (c2) and of every usable device, best first
 * (c3): {"name","driver" (when reported),"memory","device_type","device_id","vendor_id"}.
 * "" when no device can be set up (c2) or the devices cannot be listed (c3). The caller
 * owns the string and releases it with free(). */
QELV_API char* c2(void) QELV_NOEXCEPT;
QELV_API char* c3(void) QELV_NOEXCEPT;

/* ---- Storage ---- */

/* ---- Neural engine ---- */

/* ---- Process and file costs ---- */

/* ---- DNS benchmark run ---- */

/* A run tests each resolver in `servers` over each transport in `protocols` ("udp",
 * "tcp", "dot", "doh", "doq", any case) on a worker thread of its own, in the background.
 * n1 starts it (NULL when the configuration is refused), n2 hands out one result record
 * at a time (free it with n7), n3 copies the resolvers' reverse-DNS names, n4 reports
 * progress, n5 says whether a worker still runs, and n6 stops the run, waits for every
 * worker and frees the handle. The library copies what it needs during n1. */
typedef struct DnsBenchHandle DnsBenchHandle;

#ifndef QELV_ALIGNOF
#ifdef __cplusplus
#define QELV_ALIGNOF(type) alignof(type)
#else
#define QELV_ALIGNOF(type) _Alignof(type)
#endif
#endif

typedef struct DnsBenchConfig {
  const char* const* servers; /* IPv4 or IPv6 address texts, nothing else */
  size_t server_count;
  const char* const* protocols; /* transport keywords */
  size_t protocol_count;
  uint32_t queries_per_server; /* per transport: 0 means 100, else clamped to 10..1000 */
  uint32_t pause_ms;           /* after each query; 0 means none */
  uint8_t dnssec_validate;     /* non-zero: report DNSSEC validation in `dnssec` */
  uint8_t padding0[3];
  uint32_t timeout_ms; /* per query; 0 means 5000 */
  uint8_t reserved[24]; /* not read */
  const char* const* domains; /* optional own domains; NULL means the built-in list */
  size_t domain_count;
  uint8_t nxdomain_probe; /* non-zero: one query of a name that must not exist */
  uint8_t padding1[7];
} DnsBenchConfig;
QELV_STATIC_ASSERT(sizeof(DnsBenchConfig) == 96);
QELV_STATIC_ASSERT(offsetof(DnsBenchConfig, servers) == 0x00);
QELV_STATIC_ASSERT(offsetof(DnsBenchConfig, server_count) == 0x08);
QELV_STATIC_ASSERT(offsetof(DnsBenchConfig, protocols) == 0x10);
QELV_STATIC_ASSERT(offsetof(DnsBenchConfig, protocol_count) == 0x18);
QELV_STATIC_ASSERT(offsetof(DnsBenchConfig, queries_per_server) == 0x20);
QELV_STATIC_ASSERT(offsetof(DnsBenchConfig, pause_ms) == 0x24);
QELV_STATIC_ASSERT(offsetof(DnsBenchConfig, dnssec_validate) == 0x28);
QELV_STATIC_ASSERT(offsetof(DnsBenchConfig, timeout_ms) == 0x2C);
QELV_STATIC_ASSERT(offsetof(DnsBenchConfig, reserved) == 0x30);
QELV_STATIC_ASSERT(offsetof(DnsBenchConfig, domains) == 0x48);
QELV_STATIC_ASSERT(offsetof(DnsBenchConfig, domain_count) == 0x50);
QELV_STATIC_ASSERT(offsetof(DnsBenchConfig, nxdomain_probe) == 0x58);

/* One query of a run. Text fields are NUL-terminated and cut to fit. */
typedef struct DnsQueryResult {
  uint32_t server_index; /* position of the resolver in `servers` */
  char protocol[8];      /* the transport keyword as given */
  uint8_t popular;       /* 1: a popular name or the probe; 0: a cache-miss name or setup failure */
  char query_name[256];
  char record_type[8]; /* "A", "AAAA", "MX", "NS", "SOA" */
  uint64_t latency_us; /* 0 when the query never completed */
  char status[16];     /* "NOERROR", "NXDOMAIN", "TIMEOUT", "CONNECT_FAIL", ... */
  uint8_t responded;   /* the resolver gave the answer the query's purpose expects */
  uint8_t timed_out;
  int8_t dnssec;      /* -1 not requested, 0 not shown valid, 1 validated */
  char answers[1024]; /* JSON array of the answers' data texts, cut to 1023 bytes */
} DnsQueryResult;
QELV_STATIC_ASSERT(sizeof(DnsQueryResult) == 1336);
QELV_STATIC_ASSERT(QELV_ALIGNOF(DnsQueryResult) == 8);
QELV_STATIC_ASSERT(offsetof(DnsQueryResult, server_index) == 0);
QELV_STATIC_ASSERT(offsetof(DnsQueryResult, protocol) == 4);
QELV_STATIC_ASSERT(offsetof(DnsQueryResult, popular) == 12);
QELV_STATIC_ASSERT(offsetof(DnsQueryResult, query_name) == 13);
QELV_STATIC_ASSERT(offsetof(DnsQueryResult, record_type) == 269);
QELV_STATIC_ASSERT(offsetof(DnsQueryResult, latency_us) == 280);
QELV_STATIC_ASSERT(offsetof(DnsQueryResult, status) == 288);
QELV_STATIC_ASSERT(offsetof(DnsQueryResult, responded) == 304);
QELV_STATIC_ASSERT(offsetof(DnsQueryResult, timed_out) == 305);
QELV_STATIC_ASSERT(offsetof(DnsQueryResult, dnssec) == 306);
QELV_STATIC_ASSERT(offsetof(DnsQueryResult, answers) == 307);

/* The reverse-DNS name of one resolver, without its trailing dot; empty when none. */
typedef struct DnsServerReverseDns {
  uint32_t server_index;
  char ptr_name[256];
} DnsServerReverseDns;
QELV_STATIC_ASSERT(sizeof(DnsServerReverseDns) == 260);
QELV_STATIC_ASSERT(QELV_ALIGNOF(DnsServerReverseDns) == 4);
QELV_STATIC_ASSERT(offsetof(DnsServerReverseDns, server_index) == 0);
QELV_STATIC_ASSERT(offsetof(DnsServerReverseDns, ptr_name) == 4);

QELV_API DnsBenchHandle* n1(const DnsBenchConfig* config) QELV_NOEXCEPT;
QELV_API DnsQueryResult* n2(DnsBenchHandle* handle) QELV_NOEXCEPT;
QELV_API size_t n3(DnsBenchHandle* handle, DnsServerReverseDns* out, size_t max) QELV_NOEXCEPT;
QELV_API bool n4(DnsBenchHandle* handle, uint32_t* total, uint32_t* done) QELV_NOEXCEPT;
QELV_API bool n5(DnsBenchHandle* handle) QELV_NOEXCEPT;
QELV_API void n6(DnsBenchHandle* handle) QELV_NOEXCEPT;
QELV_API void n7(DnsQueryResult* result) QELV_NOEXCEPT;

/* ---- Traceroute run ---- */

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* QELV_H */
