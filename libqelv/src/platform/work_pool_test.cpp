/*
 * Checks parallel_map from the caller's side: the order of results, items running at the same
 * time, a thrown exception and an empty range.
 */
#include "platform/work_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

namespace qelv {
namespace {

TEST(ParallelMap, ResultsComeBackInIndexOrder) {
  auto r = parallel_map<std::size_t>(100, [](std::size_t i) { return i * i; });
  ASSERT_EQ(r.size(), 100u);
  for (std::size_t i = 0; i < r.size(); ++i) EXPECT_EQ(r[i], i * i);
}

TEST(ParallelMap, EachItemRunsOnItsOwnThreadWhenItemsFitTheProcessors) {
  // At most one item per processor, or the wait below might never end.
  const std::size_t n = std::min<unsigned>(logical_processors(), 4);
  std::mutex m;
  std::set<std::thread::id> ids;
  std::atomic<std::size_t> arrived{0};
  parallel_map<int>(n, [&](std::size_t) {
    {
      // Released before the wait; held any longer, it would keep the other items from arriving.
      std::lock_guard lock(m);
      ids.insert(std::this_thread::get_id());
    }
    // Hold every item until all have started: this only finishes when they run side by side.
    arrived.fetch_add(1);
    while (arrived.load() < n) std::this_thread::yield();
    return 0;
  });
  // No item returns before all have started, so no thread can have run two.
  EXPECT_EQ(ids.size(), n);
}

TEST(ParallelMap, AnItemsFailureReachesTheCaller) {
  EXPECT_THROW(parallel_map<int>(8,
                                 [](std::size_t i) {
                                   if (i == 5) throw std::runtime_error("item failed");
                                   return 0;
                                 }),
               std::runtime_error);
}

TEST(ParallelMap, ZeroItemsRunsNothing) {
  // An item that ran would throw, so this passes only if none is called.
  EXPECT_TRUE(parallel_map<int>(0, [](std::size_t) -> int { throw 1; }).empty());
}

}  // namespace
}  // namespace qelv
