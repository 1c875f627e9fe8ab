/*
 * Runs one timed test: it allocates the shared buffer, starts a thread per worker, times the span
 * between the two rendezvous and adds up the workers' counters. storagetest wraps this for the
 * process-wide options and serialises callers. The stop flag has to be raised before waiting for
 * the end, because the workers loop until they see it.
 */
#include "storage/storage_run.h"

#include <time.h>

#include <atomic>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "storage/data_buffer.h"
#include "storage/rendezvous.h"
#include "storage/worker.h"

namespace qelv::storage {
namespace {

std::atomic<const char*> globallasterror{nullptr};

timespec monotonic_now() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts;
}

// Each nanosecond part is cut to whole milliseconds before subtracting, so the result can be off
// by less than one: 1.9996 s to 3.0001 s gives 2000 + 0 - 999 = 1001.
int64_t elapsed_ms(const timespec& t0, const timespec& t1) {
  return (static_cast<int64_t>(t1.tv_sec) - t0.tv_sec) * 1000 + t1.tv_nsec / 1'000'000 -
         t0.tv_nsec / 1'000'000;
}

void timed_phase(const StorageOptions& o, const RunSeams& seams) {
  if (seams.timed_phase) {
    std::this_thread::sleep_for(*seams.timed_phase);
  } else {
    // The sleeps do not look at the stop flag, so a run whose trace ends early still lasts the
    // whole phase.
    for (uint64_t s = 0; s < o.qwSeconds; ++s) std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  if (seams.after_timed_phase) seams.after_timed_phase();
}

}  // namespace

unsigned throughput_mib_per_s(uint64_t bytes, int64_t elapsed_ms) {
  if (elapsed_ms <= 0) return 0;
  const double mib_per_s = static_cast<double>(bytes) / (elapsed_ms / 1000.0) / 1024 / 1024;
  // Converting a double that is out of range for unsigned is undefined, so large rates are clamped
  // before the cast.
  if (mib_per_s >= std::numeric_limits<unsigned>::max())
    return std::numeric_limits<unsigned>::max();
  return static_cast<unsigned>(mib_per_s);
}

RunResult run_storage_test(const StorageOptions& o, const RunSeams& seams) {
  RunResult result;
  DataBuffer threadInfo(o.qwBufferSize);
  if (threadInfo.empty()) return result;
  fill_data_buffer(threadInfo.data(), threadInfo.size());

  const RunContext context{&o, threadInfo.data(), threadInfo.size(),
                           seams.io ? seams.io : &system_storage_io(),
                           seams.trace ? seams.trace : &process_trace_reader()};
  // The workers hold pointers to these locals, so every return after a thread has started must
  // join first.
  std::atomic<int32_t> stop{0};
  Rendezvous rendezvous(o.qwThreads);
  std::unique_ptr<WorkerStats[]> workers(new (std::nothrow) WorkerStats[o.qwThreads]());
  if (!workers) return result;

  uint64_t started = 0;
  for (; started < o.qwThreads; ++started) {
    WorkerStats& w = workers[started];
    w.qwIndex = started;
    w.pStop = &stop;
    w.pRendezvous = &rendezvous;
    w.pContext = &context;
    try {
      w.thread = std::thread(workerThread, &w);
    } catch (const std::system_error&) {
      break;
    }
  }
  if (started < o.qwThreads) {
    // The flag goes up before the rendezvous is abandoned, so a worker that gets past it finds the
    // flag set and submits no batch.
    stop.store(1);
    rendezvous.abandon();
    for (uint64_t k = 0; k < started; ++k) workers[k].thread.join();
    return result;
  }

  rendezvous.wait_for_start();
  // Workers arrive at the start after opening and prefilling the file, which keeps that work out
  // of the measured time.
  const timespec t0 = monotonic_now();
  timed_phase(o, seams);
  stop.store(1);
  rendezvous.wait_for_end();
  const timespec t1 = monotonic_now();

  // Workers arrive at the end after their last counter update, so the sums can be read before the
  // joins.
  for (uint64_t k = 0; k < o.qwThreads; ++k) {
    result.bytes += workers[k].qwBytes;
    result.ios += workers[k].qwIOs;
  }
  // The buffer outlives the workers: every request has been collected once they are joined.
  for (uint64_t k = 0; k < o.qwThreads; ++k) workers[k].thread.join();
  result.elapsed_ms = elapsed_ms(t0, t1);
  result.mib_per_s = throughput_mib_per_s(result.bytes, result.elapsed_ms);
  return result;
}

unsigned storagetest(int sequential, int write, const char* dir) {
  // The options and the run state are process-wide, so runs must not overlap.
  static std::mutex one_run_at_a_time;
  std::lock_guard lock(one_run_at_a_time);
  globallasterror.store(nullptr);
  if (!store_mode_settings(opt, sequential, write, dir)) return 0;
  return run_storage_test(opt).mib_per_s;
}

const char* storagetest_last_error() { return globallasterror.load(); }

}  // namespace qelv::storage
