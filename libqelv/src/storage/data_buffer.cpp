#include "storage/data_buffer.h"

#include <cstdlib>
#include <cstring>

namespace qelv::storage {

void DataBuffer::Free::operator()(uint8_t* p) const { std::free(p); }

DataBuffer::DataBuffer(std::size_t size) {
  const std::size_t rounded = (size + kPageSize - 1) / kPageSize * kPageSize;
  if (rounded == 0) return;
  data_.reset(static_cast<uint8_t*>(std::aligned_alloc(kPageSize, rounded)));
  if (data_) size_ = size;
}

void fill_data_buffer(uint8_t* data, std::size_t size) {
  const std::size_t first = size < kPageSize ? size : kPageSize;
  for (std::size_t i = 0; i < first; ++i) data[i] = static_cast<uint8_t>(std::rand());
  for (std::size_t page = 1; page * kPageSize < size; ++page) {
    uint8_t* p = data + page * kPageSize;
    const std::size_t n = size - page * kPageSize < kPageSize ? size - page * kPageSize : kPageSize;
    std::memcpy(p, data, n);
    p[0] = static_cast<uint8_t>(page);
  }
}

}  // namespace qelv::storage
