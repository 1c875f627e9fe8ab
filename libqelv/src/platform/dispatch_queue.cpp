/*
 * Runs queued work under one mutex per queue: async puts a serial item in pending_ for the single
 * worker looping in runSerial, or gives a concurrent item a new thread at once. The destructor
 * sets closing_, wakes the worker and joins every thread. A group is a counter with its own mutex,
 * and wait sleeps until the count is zero.
 */
#include "platform/dispatch_queue.h"

#include <utility>

namespace qelv::platform {

std::shared_ptr<DispatchQueue> DispatchQueue::create(std::string label, DispatchQueueAttr attr) {
  return std::shared_ptr<DispatchQueue>(new DispatchQueue(std::move(label), attr));
}

DispatchQueue::DispatchQueue(std::string label, DispatchQueueAttr attr)
    : label_(std::move(label)), attr_(attr) {}

DispatchQueue::~DispatchQueue() {
  {
    // The lock is released before the joins, because the worker must take mutex_ again to see
    // closing_ and return.
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  ready_.notify_all();
  for (auto& t : threads_) t.join();
}

void DispatchQueue::async(std::function<void()> work) {
  std::lock_guard lock(mutex_);
  if (attr_ == DispatchQueueAttr::Concurrent) {
    threads_.emplace_back(std::move(work));
    return;
  }
  pending_.push_back(std::move(work));
  if (threads_.empty())
    threads_.emplace_back([this] { runSerial(); });
  else
    ready_.notify_one();
}

void DispatchQueue::runSerial() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ready_.wait(lock, [this] { return closing_ || !pending_.empty(); });
    if (pending_.empty()) return;  // closing, and nothing left to run
    std::function<void()> work = std::move(pending_.front());
    pending_.pop_front();
    // The item runs unlocked, so it can itself call async on this queue without deadlock, and
    // other submitters do not wait for it.
    lock.unlock();
    work();
    lock.lock();
  }
}

void DispatchGroup::enter() {
  std::lock_guard lock(mutex_);
  ++outstanding_;
}

void DispatchGroup::leave() {
  std::lock_guard lock(mutex_);
  if (--outstanding_ == 0) done_.notify_all();
}

void DispatchGroup::wait() {
  std::unique_lock lock(mutex_);
  done_.wait(lock, [this] { return outstanding_ == 0; });
}

}  // namespace qelv::platform
