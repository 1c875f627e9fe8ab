/*
 * Checks the stream search against scripted rates, so no model or clock is involved, and checks
 * the TOPS arithmetic on hand-made pool results.
 */
#include "npu/stream_search.h"

#include <gtest/gtest.h>

#include <vector>

namespace qelv::npu {
namespace {

struct SearchCase {
  const char* name;
  std::vector<double> rates;  // the rate of 1, 2, 4 ... streams; past the end stops
  std::vector<int> expectedTried;
  int expectedCount;
};

TEST(StreamSearch, StopsOnceDoublingGainsLessThanEightPercent) {
  const SearchCase cases[] = {
      {"105 is below 108", {100, 105}, {1, 2}, 2},
      {"a drop keeps 1", {100, 90}, {1, 2}, 1},
      {"125 is below 129.6", {100, 120, 125, 999}, {1, 2, 4}, 4},
      {"at least 8 % goes on", {100, 109, 118, 50}, {1, 2, 4, 8}, 4},
      {"always growing", {100, 110, 121, 133.1, 146.41, 161.051}, {1, 2, 4, 8, 16, 32}, 32},
      {"32 may gain little", {100, 110, 121, 133.1, 146.41, 147}, {1, 2, 4, 8, 16, 32}, 32},
      {"ties keep the smaller count", {100, 200, 200}, {1, 2, 4}, 2},
      {"stopped at the first step", {}, {1}, 1},
      {"stopped at the third step", {100, 200}, {1, 2, 4}, 2},
  };
  for (const auto& c : cases) {
    std::vector<int> tried;
    const StreamChoice choice = searchStreamCount([&](int n) -> std::optional<double> {
      // The number of calls so far is the index of the scripted rate: the third call, for 4
      // streams, reads rates[2].
      const std::size_t step = tried.size();
      tried.push_back(n);
      if (step >= c.rates.size()) return std::nullopt;
      return c.rates[step];
    });
    EXPECT_EQ(tried, c.expectedTried) << c.name;
    EXPECT_EQ(choice.count, c.expectedCount) << c.name;
  }
}

// A rate of zero does not beat the starting best of zero, because the comparison is strict, so
// both forms leave the value that the caller takes as failure.
TEST(StreamSearch, NoRateLeavesTheBestRateAtZero) {
  EXPECT_EQ(searchStreamCount([](int) { return std::optional<double>(); }).rate, 0.0);
  EXPECT_EQ(searchStreamCount([](int) { return std::optional<double>(0.0); }).rate, 0.0);
}

TEST(StreamSearch, TopsCountsEachPredictionAs41Point2GigaOperations) {
  EXPECT_DOUBLE_EQ(topsOf({1000, 1.0, false}), 41.2);
  // 500 predictions over a mean of 2 s are 250 per second; times 41.2e9 operations, that is 10.3
  // tera-operations.
  EXPECT_DOUBLE_EQ(topsOf({500, 2.0, false}), 10.3);
}

}  // namespace
}  // namespace qelv::npu
