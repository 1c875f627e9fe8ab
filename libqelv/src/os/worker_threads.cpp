#include "os/worker_threads.h"

#include <new>
#include <system_error>
#include <vector>

namespace qelv::os {

std::thread start_std_thread(std::function<void()> body) { return std::thread(std::move(body)); }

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
      threads.push_back(start([&body, &end, i] {
        try {
          end.error = body(i);
        } catch (const std::bad_alloc&) {
          throw;  // out of memory ends the process, as everywhere in the library
        } catch (...) {
          end.panicked = true;
        }
      }));
    } catch (const std::system_error& e) {
      outcome.ends.pop_back();
      outcome.start_failure = std::string("Failed to start thread: ") + e.what();
      break;
    }
  }
  for (std::thread& t : threads) t.join();
  return outcome;
}

}  // namespace qelv::os
