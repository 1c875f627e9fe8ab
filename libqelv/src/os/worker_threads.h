// Starting a group of worker threads so that a thread which cannot be created never
// leaves the others running unjoined: both concurrent OS tests start a caller-chosen
// number of threads, and a std::thread destroyed while joinable would end the process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <thread>

namespace qelv::os {

// Creates one thread running `body`; throws std::system_error when it cannot. Tests
// replace it to make creation fail part-way.
using ThreadStarter = std::function<std::thread(std::function<void()> body)>;

std::thread start_std_thread(std::function<void()> body);

// A worker's body returns its error text, or nothing when it succeeded.
using WorkerBody = std::function<std::optional<std::string>(std::size_t index)>;

struct WorkerEnd {
  std::optional<std::string> error;
  bool panicked = false;  // ended by an exception (running out of memory ends the process)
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

}  // namespace qelv::os
