/*
 * Access is the one way to the bytes: its constructor takes the lock and refuses a broken list
 * before a byte is touched.
 */
#include "hashing/mutex_writer.h"

#include <stdexcept>

namespace qelv {

SharedBytes::Access::Access(SharedBytes& list) : guard_(list.bytes_.lock()) {
  if (guard_.broken()) throw std::runtime_error("shared byte list: lock poisoned");
}

std::size_t MutexWriter::write(std::span<const uint8_t> data) {
  SharedBytes::Access access = list_->lock();
  access.bytes().insert(access.bytes().end(), data.begin(), data.end());
  return data.size();
}

}  // namespace qelv
