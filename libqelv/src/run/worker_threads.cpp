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

void run_worker_thread(WorkerTally& tally, const std::function<void()>& work) {
  try {
    work();
  } catch (const std::bad_alloc&) {
    std::fputs("libqelv: worker: out of memory\n", stderr);
    std::abort();
  } catch (...) {
    // An abnormal end: the run goes on without this worker.
  }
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

void join_in_start_order(std::vector<std::thread>& threads) {
  for (std::thread& thread : threads)
    if (thread.joinable()) thread.join();
}

}  // namespace qelv
