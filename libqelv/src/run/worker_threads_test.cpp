#include "run/worker_threads.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "run/stop_signal.h"

namespace qelv {
namespace {

TEST(WorkerThread, CountsItselfOutAlsoWhenItsWorkFails) {
  WorkerTally shared(2);
  EXPECT_FALSE(*shared.finished.lock());
  run_worker_thread(shared, [] { throw std::runtime_error("worker fails"); });
  EXPECT_EQ(*shared.remaining_workers.lock(), 1u);
  EXPECT_FALSE(*shared.finished.lock());
  run_worker_thread(shared, [] {});
  EXPECT_EQ(*shared.remaining_workers.lock(), 0u);
  EXPECT_TRUE(*shared.finished.lock());
}

TEST(StopSignal, WakesSubscribersOnceSetAndNeverAfterUnsubscribing) {
  StopSignal stop;
  int woken = 0, gone = 0;
  auto stays = stop.subscribe([&] { ++woken; });
  {
    auto leaves = stop.subscribe([&] { ++gone; });
  }
  EXPECT_FALSE(stop.is_set());
  stop.set();
  EXPECT_TRUE(stop.is_set());
  EXPECT_EQ(woken, 1);
  EXPECT_EQ(gone, 0);
}

}  // namespace
}  // namespace qelv
