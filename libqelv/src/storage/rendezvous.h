// The two meeting points of a storage run. At the start, every worker has opened and
// prefilled its file before the clock starts; at the end, every worker has stopped
// transferring before the clock stops. Each meeting point counts its own arrivals, so a
// worker that ends early (its trace ran out) is counted at the end and never lost.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace qelv::storage {

class Rendezvous {
 public:
  explicit Rendezvous(uint64_t workers) : workers_(workers) {}

  // Worker: arrives at the start and waits for every other worker, or for abandon().
  void arrive_at_start();
  // Coordinator: waits until every worker has arrived at the start.
  void wait_for_start();
  // Releases the workers waiting at the start when not all of them could be started.
  void abandon();

  // Worker: arrives at the end; never waits.
  void arrive_at_end();
  // Coordinator: waits until every worker has arrived at the end.
  void wait_for_end();

 private:
  const uint64_t workers_;
  std::mutex mutex_;
  std::condition_variable changed_;
  uint64_t at_start_ = 0;
  uint64_t at_end_ = 0;
  bool abandoned_ = false;
};

}  // namespace qelv::storage
