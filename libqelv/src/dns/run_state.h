// The shared state of one DNS run: the values the workers fill and the caller drains, each
// behind a lock of its own, and the stop signal that also wakes workers from their pauses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <vector>

#include "dns/locked.h"
#include "qelv.h"

namespace qelv::dns {

// The run's stop flag. Setting it also calls every subscribed waker, so a worker asleep
// in a pause learns of it at once instead of after the pause.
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

struct RunShared {
  explicit RunShared(std::size_t workers) : remaining_workers(workers) {}
  Locked<std::deque<DnsQueryResult>> results;
  Locked<std::vector<DnsServerReverseDns>> reverse_names;
  StopSignal stop;
  Locked<bool> finished{false};
  Locked<uint32_t> total{0};
  Locked<uint32_t> done{0};
  Locked<std::size_t> remaining_workers;
};

// The worker-side steps on shared values; each is skipped when its lock is broken.
inline void queue_record(RunShared& shared, const DnsQueryResult& record) {
  auto queue = shared.results.lock();
  if (!queue.broken()) queue->push_back(record);
}

inline void add_to(Locked<uint32_t>& counter, uint32_t n) {
  auto value = counter.lock();
  if (!value.broken()) *value += n;
}

}  // namespace qelv::dns
