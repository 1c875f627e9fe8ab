// Dispatch queues and groups, shaped like the Grand Central Dispatch calls the
// neural-engine tests make: a labelled serial queue runs its work items one at a time in
// submission order on a thread of its own; a concurrent queue starts each item at once on
// a thread of its own; a group counts entered work until it has all left.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qelv::platform {

enum class DispatchQueueAttr { Serial, Concurrent };

class DispatchQueue {
 public:
  static std::shared_ptr<DispatchQueue> create(std::string label, DispatchQueueAttr attr);
  // Runs every item already submitted, then ends the queue's threads.
  ~DispatchQueue();
  DispatchQueue(const DispatchQueue&) = delete;
  DispatchQueue& operator=(const DispatchQueue&) = delete;

  const std::string& label() const { return label_; }
  DispatchQueueAttr attributes() const { return attr_; }
  void async(std::function<void()> work);

 private:
  DispatchQueue(std::string label, DispatchQueueAttr attr);
  void runSerial();

  const std::string label_;
  const DispatchQueueAttr attr_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> pending_;
  bool closing_ = false;
  std::vector<std::thread> threads_;  // serial: at most one, started by the first item
};

class DispatchGroup {
 public:
  void enter();
  void leave();
  // Blocks until every enter has been matched by a leave; no time-out.
  void wait();

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  std::size_t outstanding_ = 0;
};

}  // namespace qelv::platform
