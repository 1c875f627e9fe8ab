// The library's worker threads, started, guarded and joined one way. Two kinds of caller:
// a background run (the DNS run, the traceroute) whose workers count themselves out as
// they end and are joined when the run is stopped, and a group that runs to its end
// inside one call (the concurrent OS tests) and reports how each worker ended.
//
// Every worker's body follows one policy: running out of memory ends the process; any
// other exception ends only that worker. A thread the system refuses stops the starting;
// the threads already started are still joined (by run_workers, or by the run's stop).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "run/locked.h"

namespace qelv {

// Creates one thread running `body`; throws std::system_error when it cannot. Tests
// replace it to make creation fail part-way.
using ThreadStarter = std::function<std::thread(std::function<void()> body)>;

std::thread start_std_thread(std::function<void()> body);

// Runs `work` under the workers' policy; false when it ended by an exception.
bool ran_to_end(const std::function<void()>& work);

// Joins every thread in start order.
void join_in_start_order(std::vector<std::thread>& threads);

// --- Background runs

// The finished flag a run's exports read and the count of workers still running.
struct WorkerTally {
  explicit WorkerTally(std::size_t workers) : remaining_workers(workers) {}
  Locked<bool> finished{false};
  Locked<std::size_t> remaining_workers;
};

// The body of a worker thread: runs `work` and then counts the worker out, also when
// `work` ended abnormally, so the last one to end always marks the run finished.
void run_worker_thread(WorkerTally& tally, const std::function<void()>& work);

// Starts a thread running `body` and appends it to `threads`. False when the system
// refuses a thread: the caller then takes its refused-start path (stop the run, join the
// threads already started, free everything, return null).
bool start_worker_thread(std::vector<std::thread>& threads, std::function<void()> body);

// --- Groups that end within one call

// A worker's body returns its error text, or nothing when it succeeded.
using WorkerBody = std::function<std::optional<std::string>(std::size_t index)>;

struct WorkerEnd {
  std::optional<std::string> error;
  bool panicked = false;  // ended by an exception
};

struct WorkersOutcome {
  std::deque<WorkerEnd> ends;                // one per started thread, in start order
  std::optional<std::string> start_failure;  // why the next thread could not be created

  // The run's failure: the first error or abnormal end in start order, else the
  // creation failure; nothing when every thread started and succeeded.
  std::optional<std::string> failure() const;
};

// The number of items worker `index` of `workers` takes when `count` items are split:
// count / workers, and one more for the first count % workers workers.
uint64_t share_of(uint64_t count, uint64_t workers, uint64_t index);

// Runs body(0) ... body(count - 1), each on a thread of its own, and joins them all in
// start order. Stops creating threads at the first creation failure; the threads already
// running are still joined. Nothing is allocated per thread in advance, so a huge count
// fails at thread creation, not at allocation.
WorkersOutcome run_workers(std::size_t count, const WorkerBody& body,
                           const ThreadStarter& start = start_std_thread);

}  // namespace qelv
