// The process-wide work-stealing pool that the parallel CPU tests share.
//
// It is oneTBB's default arena: its worker threads start at first use and then stay
// alive, idle, until the process ends. parallel_map runs n independent items, each on a
// worker of its own when n is at most the number of processors, and returns their
// results in index order; an exception thrown by an item reaches the caller after the
// running items have finished.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

namespace qelv {

namespace detail {
void run_items_in_parallel(std::size_t n, const std::function<void(std::size_t)>& item);
}

template <typename Result, typename Item>
std::vector<Result> parallel_map(std::size_t n, Item&& item) {
  std::vector<Result> results(n);
  detail::run_items_in_parallel(n, [&](std::size_t i) { results[i] = item(i); });
  return results;
}

// Online logical processors, at least 1.
unsigned logical_processors();

}  // namespace qelv
