// The storage test: one run of the workers over the scratch file, timed between the two
// rendezvous, and the two entry points the exports forward to.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include "storage/storage_io.h"
#include "storage/storage_options.h"
#include "storage/trace_reader.h"

namespace qelv::storage {

// What a test may replace in a run; the defaults are what the exports use.
struct RunSeams {
  // The timed phase; by default qwSeconds one-second sleeps.
  std::optional<std::chrono::milliseconds> timed_phase;
  // Called when the timed phase is over, before the stop flag is set: a test waits there
  // until the requests it counts on have completed, however slow the machine is.
  std::function<void()> after_timed_phase = nullptr;
  StorageIo* io = nullptr;       // default: system_storage_io()
  TraceReader* trace = nullptr;  // default: process_trace_reader()
};

struct RunResult {
  unsigned mib_per_s = 0;
  uint64_t bytes = 0;  // of completed requests, over all workers
  uint64_t ios = 0;
  int64_t elapsed_ms = 0;
};

// Runs the workers with the options `o` as they stand.
RunResult run_storage_test(const StorageOptions& o, const RunSeams& seams = {});

// Whole MiB/s of `bytes` moved in `elapsed_ms`, truncated; 0 when no time passed.
unsigned throughput_mib_per_s(uint64_t bytes, int64_t elapsed_ms);

// One run of a mode on the process-wide options; calls are serialised. 0 on failure.
unsigned storagetest(int sequential, int write, const char* dir);

// Always null: no run sets error text.
const char* storagetest_last_error();

}  // namespace qelv::storage
