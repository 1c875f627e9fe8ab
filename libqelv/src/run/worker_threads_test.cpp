#include "run/worker_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

#include "run/stop_signal.h"
#include "run/thread_starter_fake.h"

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

TEST(ShareOf, SplitsTheRemainderOverTheFirstWorkers) {
  struct Case {
    uint64_t count, workers;
    std::vector<uint64_t> shares;
  };
  const Case cases[] = {
      {10, 4, {3, 3, 2, 2}},
      {3, 8, {1, 1, 1, 0, 0, 0, 0, 0}},
      {8, 4, {2, 2, 2, 2}},
      {0, 2, {0, 0}},
  };
  for (const Case& c : cases) {
    std::vector<uint64_t> got;
    for (uint64_t i = 0; i < c.workers; ++i) got.push_back(share_of(c.count, c.workers, i));
    EXPECT_EQ(got, c.shares) << c.count << " over " << c.workers;
  }
}

TEST(RunWorkers, CreationFailureJoinsTheStartedThreadsAndIsReported) {
  std::atomic<int> calls{0}, ran{0};
  const WorkersOutcome outcome = run_workers(
      5,
      [&](std::size_t) -> std::optional<std::string> {
        ++ran;
        return std::nullopt;
      },
      failing_after(2, calls));
  EXPECT_EQ(ran.load(), 2);  // both started threads finished before run_workers returned
  EXPECT_EQ(outcome.ends.size(), 2u);
  ASSERT_TRUE(outcome.failure().has_value());
  EXPECT_NE(outcome.failure()->find("Failed to start thread"), std::string::npos);
}

TEST(RunWorkers, FirstFailureInStartOrderWins) {
  const WorkersOutcome outcome = run_workers(4, [](std::size_t i) -> std::optional<std::string> {
    if (i == 1) throw std::runtime_error("boom");
    if (i == 2) return "thread 2 failed";
    return std::nullopt;
  });
  EXPECT_EQ(outcome.failure(), "Thread panic occurred");
  EXPECT_EQ(run_workers(3,
                        [](std::size_t i) -> std::optional<std::string> {
                          if (i == 0) return std::nullopt;
                          return "thread " + std::to_string(i);
                        })
                .failure(),
            "thread 1");
  EXPECT_EQ(run_workers(3, [](std::size_t) { return std::optional<std::string>(); }).failure(),
            std::nullopt);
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
