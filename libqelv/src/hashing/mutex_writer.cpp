#include "hashing/mutex_writer.h"

#include <exception>
#include <stdexcept>

namespace qelv {

SharedBytes::Access::Access(SharedBytes& list)
    : list_(list), lock_(list.mutex_), exceptions_at_entry_(std::uncaught_exceptions()) {
  if (list_.poisoned_) throw std::runtime_error("shared byte list: lock poisoned");
}

SharedBytes::Access::~Access() {
  // Leaving by an exception that started while the lock was held poisons it.
  if (std::uncaught_exceptions() > exceptions_at_entry_) list_.poisoned_ = true;
}

std::size_t MutexWriter::write(std::span<const uint8_t> data) {
  SharedBytes::Access access = list_->lock();
  access.bytes().insert(access.bytes().end(), data.begin(), data.end());
  return data.size();
}

}  // namespace qelv
