// Copy bandwidth: one thread per physical core copies its own page-aligned buffer with
// the streaming kernel for 400 ms; the best of five trials, in MB/s (10^6 bytes/s).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace qelv {

// The bytes each thread copies per turn: min(2 GiB / (2 x threads), bytes_per_thread),
// so that all sources and destinations together stay within 2 GiB plus slack.
uint64_t transfer_copy_size(unsigned threads, uint32_t bytes_per_thread);

// One thread's buffers. Each allocation starts on a page boundary and holds the copy
// size plus one page plus 64 bytes, so that the kernel's copy, rounded up to whole
// 64-byte blocks (one block for a copy size of 0), always stays inside it.
class ThreadBuf {
 public:
  ThreadBuf(uint64_t copy_size, std::size_t page_size);
  void* aligned_destination() const { return destination_.get(); }
  const void* aligned_source() const { return source_.get(); }
  std::size_t allocation_size() const { return allocation_size_; }

 private:
  struct Free {
    void operator()(void* p) const noexcept;
  };
  std::size_t allocation_size_;
  std::unique_ptr<void, Free> source_;       // every byte 1
  std::unique_ptr<void, Free> destination_;  // every byte 0
};

// The best figure rounded to the nearest integer, halves away from zero, limited to
// 0 to 4,294,967,295 (not-a-number gives 0).
uint32_t round_mb_per_s(double best);

uint32_t test_transfer_mt(uint32_t bytes_per_thread);

}  // namespace qelv
