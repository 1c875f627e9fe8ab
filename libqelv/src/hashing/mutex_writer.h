// MutexWriter: a byte sink over a lock-guarded, growable byte list that several parties
// share (the compressor's output thread writes, the list's owner reads afterwards). The
// list lives as long as its last reference.
//
// The list is a Locked value: a holder that fails while holding the lock marks it broken,
// as the list may then be half written, and this list refuses every later attempt to
// take it instead of reading or extending it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "hashing/byte_sink.h"
#include "run/locked.h"

namespace qelv {

class SharedBytes {
 public:
  class Access {
   public:
    // Takes the lock; throws std::runtime_error when the list is marked broken.
    explicit Access(SharedBytes& list);
    std::vector<uint8_t>& bytes() { return *guard_; }

   private:
    Locked<std::vector<uint8_t>>::Guard guard_;
  };

  Access lock() { return Access(*this); }

 private:
  Locked<std::vector<uint8_t>> bytes_;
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
