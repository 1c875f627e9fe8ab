/*
 * Checks how share_of divides items and how run_workers reports errors, exceptions and threads
 * that could not be created. Real threads run in every RunWorkers test, and results are read after
 * run_workers has joined them.
 */
#include "os/worker_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <system_error>

#include "os/thread_starter_fake.h"

namespace qelv::os {
namespace {

TEST(ShareOf, SplitsTheRemainderOverTheFirstWorkers) {
  struct Case {
    uint64_t count, workers;
    std::vector<uint64_t> shares;
  };
  // 10 over 4 is 2 each with 2 left over, so the first two workers take 3. With fewer items than
  // workers, the later ones get 0.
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
  // Neither started worker failed, so failure() falls through to the creation error.
  ASSERT_TRUE(outcome.failure().has_value());
  EXPECT_NE(outcome.failure()->find("Failed to start thread"), std::string::npos);
}

TEST(RunWorkers, FirstFailureInStartOrderWins) {
  const WorkersOutcome outcome = run_workers(4, [](std::size_t i) -> std::optional<std::string> {
    // Workers 1 and 2 both fail, and either may finish first; the result depends on the index
    // alone, so the exception in worker 1 is what gets reported.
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

}  // namespace
}  // namespace qelv::os
