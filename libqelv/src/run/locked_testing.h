// For tests of the runs: marks a shared value broken the way a failing holder does.
#pragma once

#include <stdexcept>

#include "run/locked.h"

namespace qelv::test_support {

template <typename T>
void break_lock(Locked<T>& value) {
  try {
    auto v = value.lock();
    throw std::runtime_error("holder fails");
  } catch (const std::runtime_error&) {
  }
}

}  // namespace qelv::test_support
