// Test helper: a thread starter that creates `allowed` threads and then fails the way
// pthread_create does when the system has no more threads to give.
#pragma once

#include <atomic>
#include <system_error>
#include <thread>

#include "run/worker_threads.h"

namespace qelv {

inline ThreadStarter failing_after(int allowed, std::atomic<int>& calls) {
  return [allowed, &calls](std::function<void()> body) {
    if (calls++ >= allowed)
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    return std::thread(std::move(body));
  };
}

}  // namespace qelv
