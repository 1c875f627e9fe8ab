// The data buffer every transfer reads from or writes into: page-aligned, its first page
// the low bytes of rand(), each later page a copy of it whose first byte is the page's
// number (so pages differ and a block-level deduplicator cannot fold them).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace qelv::storage {

inline constexpr std::size_t kPageSize = 4'096;

class DataBuffer {
 public:
  // A buffer of `size` bytes rounded up to whole pages; empty() when it cannot be had.
  explicit DataBuffer(std::size_t size);
  bool empty() const { return data_ == nullptr; }
  uint8_t* data() const { return data_.get(); }
  std::size_t size() const { return size_; }

 private:
  struct Free {
    void operator()(uint8_t* p) const;
  };
  std::unique_ptr<uint8_t, Free> data_;
  std::size_t size_ = 0;
};

// Fills `size` bytes at `data` with the content described above.
void fill_data_buffer(uint8_t* data, std::size_t size);

}  // namespace qelv::storage
