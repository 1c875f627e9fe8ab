#include "storage/rendezvous.h"

namespace qelv::storage {

void Rendezvous::arrive_at_start() {
  std::unique_lock lock(mutex_);
  if (++at_start_ == workers_) changed_.notify_all();
  changed_.wait(lock, [this] { return at_start_ >= workers_ || abandoned_; });
}

void Rendezvous::wait_for_start() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return at_start_ >= workers_; });
}

void Rendezvous::abandon() {
  std::lock_guard lock(mutex_);
  abandoned_ = true;
  changed_.notify_all();
}

void Rendezvous::arrive_at_end() {
  std::lock_guard lock(mutex_);
  if (++at_end_ == workers_) changed_.notify_all();
}

void Rendezvous::wait_for_end() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return at_end_ >= workers_; });
}

}  // namespace qelv::storage
