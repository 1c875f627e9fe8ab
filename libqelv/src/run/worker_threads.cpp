#include "run/worker_threads.h"

#include <cstdio>
#include <cstdlib>
#include <new>
#include <system_error>

namespace qelv {

namespace {

// The count-out happens even when the counter's lock carries a broken mark: the value is
// a plain count that no failed holder can have left half-written.
void count_out(WorkerTally& tally) {
  auto remaining = tally.remaining_workers.lock();
  if (*remaining > 0) --*remaining;
  if (*remaining == 0) *tally.finished.lock() = true;
}

}  // namespace

std::thread start_std_thread(std::function<void()> body) { return std::thread(std::move(body)); }

bool ran_to_end(const std::function<void()>& work) {
  try {
    work();
  } catch (const std::bad_alloc&) {
    std::fputs("libqelv: worker: out of memory\n", stderr);
    std::abort();
  } catch (...) {
    return false;
  }
  return true;
}

void join_in_start_order(std::vector<std::thread>& threads) {
  for (std::thread& thread : threads)
    if (thread.joinable()) thread.join();
}

void run_worker_thread(WorkerTally& tally, const std::function<void()>& work) {
  (void)ran_to_end(work);  // an abnormal end: the run goes on without this worker
  count_out(tally);
}

bool start_worker_thread(std::vector<std::thread>& threads, std::function<void()> body) {
  try {
    threads.emplace_back(std::move(body));
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

uint64_t share_of(uint64_t count, uint64_t workers, uint64_t index) {
  return count / workers + (index < count % workers ? 1 : 0);
}

std::optional<std::string> WorkersOutcome::failure() const {
  for (const WorkerEnd& end : ends) {
    if (end.error) return end.error;
    if (end.panicked) return "Thread panic occurred";
  }
  return start_failure;
}

WorkersOutcome run_workers(std::size_t count, const WorkerBody& body, const ThreadStarter& start) {
  WorkersOutcome outcome;
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < count; ++i) {
    // A deque keeps its elements in place as it grows, so a running thread's slot stays
    // valid while later threads are added.
    WorkerEnd& end = outcome.ends.emplace_back();
    try {
      threads.push_back(
          start([&body, &end, i] { end.panicked = !ran_to_end([&] { end.error = body(i); }); }));
    } catch (const std::system_error& e) {
      outcome.ends.pop_back();
      outcome.start_failure = std::string("Failed to start thread: ") + e.what();
      break;
    }
  }
  join_in_start_order(threads);
  return outcome;
}

}  // namespace qelv
