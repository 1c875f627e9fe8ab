// A run's stop flag that also wakes its workers: setting it calls every subscribed waker,
// so a worker asleep in a pause or a wait learns of it at once instead of after the wait.
#pragma once

#include <functional>
#include <list>
#include <mutex>

#include "run/locked.h"

namespace qelv {

class StopSignal {
 public:
  class Subscription {
   public:
    Subscription(StopSignal& signal, std::list<std::function<void()>>::iterator it)
        : signal_(&signal), it_(it) {}
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    // After this returns the waker is never called again.
    ~Subscription() {
      std::lock_guard lock(signal_->wakers_mutex_);
      signal_->wakers_.erase(it_);
    }

   private:
    StopSignal* signal_;
    std::list<std::function<void()>>::iterator it_;
  };

  // A broken lock counts as not stopped.
  bool is_set() {
    auto flag = flag_.lock();
    return !flag.broken() && *flag;
  }

  // Sets the flag unless its lock is broken, then wakes the subscribers.
  void set() {
    {
      auto flag = flag_.lock();
      if (flag.broken()) return;
      *flag = true;
    }
    std::lock_guard lock(wakers_mutex_);
    for (auto& wake : wakers_) wake();
  }

  // `wake` runs on the thread that sets the flag and must only hand the news over.
  Subscription subscribe(std::function<void()> wake) {
    std::lock_guard lock(wakers_mutex_);
    return Subscription(*this, wakers_.insert(wakers_.end(), std::move(wake)));
  }

  Locked<bool>& flag() { return flag_; }

 private:
  Locked<bool> flag_{false};
  std::mutex wakers_mutex_;
  std::list<std::function<void()>> wakers_;
};

}  // namespace qelv
