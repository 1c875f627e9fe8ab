// MutexWriter: a byte sink over a lock-guarded, growable byte list that several parties
// share (the compressor's output thread writes, the list's owner reads afterwards). The
// list lives as long as its last reference.
//
// A holder that fails while holding the lock poisons it, as the list may then be half
// written: every later attempt to take it fails instead of reading or extending it.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "hashing/byte_sink.h"

namespace qelv {

class SharedBytes {
 public:
  class Access {
   public:
    explicit Access(SharedBytes& list);
    ~Access();
    Access(const Access&) = delete;
    Access& operator=(const Access&) = delete;
    std::vector<uint8_t>& bytes() { return list_.bytes_; }

   private:
    SharedBytes& list_;
    std::unique_lock<std::mutex> lock_;
    int exceptions_at_entry_;
  };

  // Takes the lock; throws std::runtime_error when it is poisoned.
  Access lock() { return Access(*this); }

 private:
  std::mutex mutex_;
  bool poisoned_ = false;
  std::vector<uint8_t> bytes_;
};

class MutexWriter final : public ByteSink {
 public:
  explicit MutexWriter(std::shared_ptr<SharedBytes> list) : list_(std::move(list)) {}
  // Appends all of `data` under the lock; nothing is buffered here.
  std::size_t write(std::span<const uint8_t> data) override;

 private:
  std::shared_ptr<SharedBytes> list_;
};

}  // namespace qelv
