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

/* Read or write throughput of the scratch file "velmora.deleteme" in `dir` (created if
 * missing, never truncated, left in place), in whole MiB/s, with the file cache off for
 * it: sequential 1 MiB requests eight at a time, or random 4 KiB requests one at a time,
 * over the first MiB of the file for 5 seconds after a 1,179,648-byte prefill. 0 when
 * `dir` is null, empty or too long (at once), when the file cannot be opened or written,
 * or when nothing was transferred. Calls from several threads run one after another. */
QELV_API unsigned int c1(int sequential, int write, const char* dir) QELV_NOEXCEPT;

/* Error text of the last c1 run: no run sets any, so always NULL. */
QELV_API const char* c1_last_error(void) QELV_NOEXCEPT;

/* ---- Neural engine ---- */

/* Throughput and latency of the model at model_path (here an ONNX file, run on the CPU).
 * d3 finds the number of concurrent prediction streams (1 to 32) with the best rate and
 * returns {"t":TOPS,"n":streams} after a run of `seconds`, or {"t":-1,"n":0}. d2 times
 * single predictions for `seconds` and returns a JSON array of their latencies in
 * milliseconds, or "[]". Failures are logged (syslog, LOG_ERR) and never signalled
 * otherwise. Calls of d2 and d3 run one at a time. Free the text with d2_free
 * (NULL is allowed). */
QELV_API char* d3(const char* model_path, double seconds) QELV_NOEXCEPT;
QELV_API char* d2(const char* model_path, double seconds) QELV_NOEXCEPT;
QELV_API void d2_free(char* text) QELV_NOEXCEPT;

/* ---- Process and file costs ---- */

/* Milliseconds to start `count` children of /bin/true (standard streams on /dev/null)
 * and wait for all of them, started by the caller (concurrency 1) or split over
 * `concurrency` threads, while the caller holds `memory_mib` MiB of resident memory and
 * passes `env_vars` extra variables BENCHMARK_VAR_<i>=value_<i> to every child. Clamped
 * first: count to 1..1000, memory_mib to at most 256, env_vars to at most 100,
 * concurrency to 1..32. -1.0 when a child or a spawning thread cannot be started (every
 * child already started is waited for first). */
QELV_API double os1(uint64_t count, uint64_t memory_mib, uint64_t env_vars,
                    uint64_t concurrency) QELV_NOEXCEPT;

/* Mean milliseconds to create, write and close one of `file_count` files of `file_size`
 * bytes in the private folder velmora_file_benchmark_<pid> under TMPDIR (else /tmp),
 * from the caller (threads below 2) or `threads` threads; everything made is removed.
 * `kind` is the extension: 0 none, 1 .txt, 2 .exe, 3 .dll, 4 .bin, 5 .tmp, 6 .log, larger
 * .txt. `mode` is the content: 0 zeroes, 1 a byte pattern, 2 repeated text, 3 "MZ" and a
 * pattern (zeroes up to 64 bytes), 4 empty files, larger 2. NaN for no files; -1.0 when a
 * folder or file cannot be made, written or removed, when the folder exists as a link or
 * belongs to another user, or when a thread cannot be started. Calls within one process
 * run one at a time. */
QELV_API double os2(uint64_t file_count, uint64_t file_size, uint64_t threads, uint32_t kind,
                    uint32_t mode) QELV_NOEXCEPT;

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

/* A run traces each address in `targets` on a worker thread of its own, one round a
 * second. trace_start starts it (NULL when the configuration is refused), trace_get_result
 * hands out one finished round at a time (free it with trace_free_result),
 * trace_is_running returns 1 until every worker has ended, and trace_stop ends the run,
 * waits for every worker and frees the handle. The library copies what it needs during
 * trace_start. Privileged mode needs CAP_NET_RAW; unprivileged mode needs the caller's
 * group within net.ipv4.ping_group_range for ICMP. */
typedef struct TracerHandle TracerHandle;

typedef struct TraceConfig {
  const char* const* targets; /* IPv4 or IPv6 address texts, nothing else */
  size_t target_count;
  int32_t protocol;           /* 1 UDP, 2 TCP, anything else ICMP */
  int32_t privilege_mode;     /* 1 unprivileged sockets, anything else raw sockets */
  int32_t multipath_strategy; /* 1 Paris, 2 Dublin, anything else classic */
  uint8_t max_ttl;            /* highest TTL a round probes, at most 254 */
  uint8_t first_ttl;          /* TTL of a round's first probe, 1 to max_ttl */
  uint8_t padding0[2];        /* not read */
  uint32_t max_rounds;        /* rounds per target; 0 means no limit */
  uint16_t packet_size;       /* whole IP packet; 0 means the smallest probe */
  uint16_t source_port;       /* 0 = not fixed; UDP and TCP need one of the two ports */
  uint16_t destination_port;  /* 0 = not fixed */
  uint8_t padding1[6];        /* not read */
} TraceConfig;
QELV_STATIC_ASSERT(sizeof(TraceConfig) == 48);
QELV_STATIC_ASSERT(QELV_ALIGNOF(TraceConfig) == 8);
QELV_STATIC_ASSERT(offsetof(TraceConfig, targets) == 0);
QELV_STATIC_ASSERT(offsetof(TraceConfig, target_count) == 8);
QELV_STATIC_ASSERT(offsetof(TraceConfig, protocol) == 16);
QELV_STATIC_ASSERT(offsetof(TraceConfig, privilege_mode) == 20);
QELV_STATIC_ASSERT(offsetof(TraceConfig, multipath_strategy) == 24);
QELV_STATIC_ASSERT(offsetof(TraceConfig, max_ttl) == 28);
QELV_STATIC_ASSERT(offsetof(TraceConfig, first_ttl) == 29);
QELV_STATIC_ASSERT(offsetof(TraceConfig, padding0) == 30);
QELV_STATIC_ASSERT(offsetof(TraceConfig, max_rounds) == 32);
QELV_STATIC_ASSERT(offsetof(TraceConfig, packet_size) == 36);
QELV_STATIC_ASSERT(offsetof(TraceConfig, source_port) == 38);
QELV_STATIC_ASSERT(offsetof(TraceConfig, destination_port) == 40);
QELV_STATIC_ASSERT(offsetof(TraceConfig, padding1) == 42);

/* One answered probe of a round. */
typedef struct TraceHop {
  uint8_t ttl;
  char address[46]; /* text of the replying address, NUL-padded */
  uint8_t padding0;
  uint64_t rtt_us;   /* from the wall-clock send and receive times; 0 if the clock went back */
  uint8_t responded; /* always 1 */
  uint8_t padding1[3];
  uint32_t probes_sent;      /* always 1 */
  uint32_t replies_received; /* always 1 */
  uint8_t padding2[4];
} TraceHop;
QELV_STATIC_ASSERT(sizeof(TraceHop) == 72);
QELV_STATIC_ASSERT(QELV_ALIGNOF(TraceHop) == 8);
QELV_STATIC_ASSERT(offsetof(TraceHop, ttl) == 0);
QELV_STATIC_ASSERT(offsetof(TraceHop, address) == 1);
QELV_STATIC_ASSERT(offsetof(TraceHop, padding0) == 47);
QELV_STATIC_ASSERT(offsetof(TraceHop, rtt_us) == 48);
QELV_STATIC_ASSERT(offsetof(TraceHop, responded) == 56);
QELV_STATIC_ASSERT(offsetof(TraceHop, padding1) == 57);
QELV_STATIC_ASSERT(offsetof(TraceHop, probes_sent) == 60);
QELV_STATIC_ASSERT(offsetof(TraceHop, replies_received) == 64);
QELV_STATIC_ASSERT(offsetof(TraceHop, padding2) == 68);

/* One round of one target. The hops are in sending order and end at the first hop that
 * is the target itself. */
typedef struct TraceRoundResult {
  uint64_t target_index; /* position of the target in `targets` */
  uint32_t round;        /* the target's round number, from 1 */
  uint8_t padding0[4];
  size_t hop_count;
  TraceHop* hops;  /* NULL when hop_count is 0 */
  uint8_t reached; /* 1 if the target itself answered in this round */
  uint8_t padding1[3];
  uint32_t reserved; /* always 0 */
} TraceRoundResult;
QELV_STATIC_ASSERT(sizeof(TraceRoundResult) == 40);
QELV_STATIC_ASSERT(QELV_ALIGNOF(TraceRoundResult) == 8);
QELV_STATIC_ASSERT(offsetof(TraceRoundResult, target_index) == 0);
QELV_STATIC_ASSERT(offsetof(TraceRoundResult, round) == 8);
QELV_STATIC_ASSERT(offsetof(TraceRoundResult, padding0) == 12);
QELV_STATIC_ASSERT(offsetof(TraceRoundResult, hop_count) == 16);
QELV_STATIC_ASSERT(offsetof(TraceRoundResult, hops) == 24);
QELV_STATIC_ASSERT(offsetof(TraceRoundResult, reached) == 32);
QELV_STATIC_ASSERT(offsetof(TraceRoundResult, padding1) == 33);
QELV_STATIC_ASSERT(offsetof(TraceRoundResult, reserved) == 36);

QELV_API TracerHandle* trace_start(const TraceConfig* config) QELV_NOEXCEPT;
QELV_API TraceRoundResult* trace_get_result(TracerHandle* handle) QELV_NOEXCEPT;
QELV_API void trace_free_result(TraceRoundResult* result) QELV_NOEXCEPT;
QELV_API int32_t trace_is_running(TracerHandle* handle) QELV_NOEXCEPT;
QELV_API void trace_stop(TracerHandle* handle) QELV_NOEXCEPT;

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* QELV_H */
