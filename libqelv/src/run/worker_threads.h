// The worker threads of a background run: each counts itself out when its work ends, the
// last one marks the run finished, and a start that cannot get a thread is refused.
#pragma once

#include <cstddef>
#include <functional>
#include <thread>
#include <vector>

#include "run/locked.h"

namespace qelv {

// The finished flag a run's exports read and the count of workers still running.
struct WorkerTally {
  explicit WorkerTally(std::size_t workers) : remaining_workers(workers) {}
  Locked<bool> finished{false};
  Locked<std::size_t> remaining_workers;
};

// The body of a worker thread: runs `work` and then counts the worker out, also when
// `work` ended abnormally, so the last one to end always marks the run finished. Running
// out of memory ends the process.
void run_worker_thread(WorkerTally& tally, const std::function<void()>& work);

// Starts a thread running `body` and appends it to `threads`. False when the system
// refuses a thread: the caller then takes its refused-start path (stop the run, join the
// threads already started, free everything, return null).
bool start_worker_thread(std::vector<std::thread>& threads, std::function<void()> body);

// Joins every thread in start order.
void join_in_start_order(std::vector<std::thread>& threads);

}  // namespace qelv
