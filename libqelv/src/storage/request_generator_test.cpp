#include "storage/request_generator.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace qelv::storage {

std::ostream& operator<<(std::ostream& os, const StorageRequest& r) {
  return os << "{offset " << r.offset << ", size " << r.size << ", op " << r.op << "}";
}
std::ostream& operator<<(std::ostream& os, const BufferWindow& w) {
  return os << "{start " << w.start << ", size " << w.size << "}";
}

namespace {

// Hands out the given draws in order and counts how many were taken.
class Script final : public Uniform {
 public:
  explicit Script(std::vector<double> draws) : draws_(std::move(draws)) {}
  double next() override { return draws_.at(taken_++); }
  std::size_t taken() const { return taken_; }

 private:
  std::vector<double> draws_;
  std::size_t taken_ = 0;
};

constexpr uint64_t kMiB = 1'048'576;

StorageOptions mode(int sequential, int write) {
  StorageOptions o;
  store_mode_settings(o, sequential, write, "/tmp");
  return o;
}

StorageOptions with(StorageOptions o, char block_dist, uint64_t block_size) {
  o.chBlockDist = block_dist;
  o.qwBlockSize = block_size;
  return o;
}

TEST(NextRequest, FollowsThePatternSizeAndSectorRules) {
  struct Case {
    const char* what;
    StorageOptions options;
    uint64_t last_offset;
    std::vector<double> draws;
    StorageRequest expected;
  };
  const StorageOptions defaults;  // random, 8 KiB, 512-byte alignment
  StorageOptions sequential_8k = defaults;
  sequential_8k.chPattern = 's';
  const Case cases[] = {
      {"sequential read wraps to 0 and cuts to the file", mode(1, 0), 0, {0.5}, {0, kMiB, kOpRead}},
      {"sequential read from any offset", mode(1, 0), 512 * 1024, {0.99}, {0, kMiB, kOpRead}},
      {"sequential write", mode(1, 1), 0, {0.0}, {0, kMiB, kOpWrite}},
      {"random read at a page", mode(0, 0), 0, {0.3, 0.5}, {524'288, 4'096, kOpRead}},
      {"random write rounds down to a page",
       mode(0, 1),
       0,
       {0.9, 0.999999},
       {1'044'480, 4'096, kOpWrite}},
      {"random near the start", mode(0, 1), 0, {0.2, 0.001}, {0, 4'096, kOpWrite}},
      {"defaults: 512-byte alignment", defaults, 0, {0.1, 0.7}, {733'696, 8'192, kOpRead}},
      {"cut at the end of the file, whole sectors",
       defaults,
       0,
       {0.1, 0.999},
       {1'047'040, 1'536, kOpRead}},
      {"sequential continues from the last offset",
       sequential_8k,
       8'192,
       {0.1},
       {16'384, 8'192, kOpRead}},
      {"an offset at the very end gets one sector",
       sequential_8k,
       kMiB - 8'192,
       {0.1},
       {kMiB, 512, kOpRead}},
      {"past the end wraps to 0", sequential_8k, kMiB, {0.1}, {0, 8'192, kOpRead}},
      {"'u' doubles the draw",
       with(defaults, 'u', 8'192),
       0,
       {0.1, 0.0, 0.25},
       {0, 4'096, kOpRead}},
      {"'u' rounds down to a sector",
       with(defaults, 'u', 8'192),
       0,
       {0.1, 0.0, 0.3},
       {0, 4'608, kOpRead}},
      {"'u' never below a sector",
       with(defaults, 'u', 8'192),
       0,
       {0.1, 0.0, 0.01},
       {0, 512, kOpRead}},
      {"'b' large read", with(defaults, 'b', 8'192), 0, {0.1, 0.0, 0.005}, {0, kMiB, kOpRead}},
      {"'b' large write",
       with(mode(0, 1), 'b', 4'096),
       0,
       {0.1, 0.0, 0.0099},
       {0, 131'072, kOpWrite}},
      {"'b' otherwise 8 KiB",
       with(mode(0, 1), 'b', 4'096),
       0,
       {0.1, 0.5, 0.01},
       {524'288, 8'192, kOpWrite}},
      {"an unknown rule gives size 0",
       with(defaults, 'x', 8'192),
       0,
       {0.1, 0.5},
       {524'288, 0, kOpRead}},
  };
  for (const Case& c : cases) {
    Script draws(c.draws);
    EXPECT_EQ(next_request(c.options, c.last_offset, draws), c.expected) << c.what;
    EXPECT_EQ(draws.taken(), c.draws.size()) << c.what;
  }
}

TEST(BufferWindow, StartsOnAPageAndEndsInsideTheBuffer) {
  struct Case {
    uint64_t size;
    double u;
    BufferWindow expected;
  };
  const Case cases[] = {
      {4'096, 0.5, {524'288, 4'096}},
      {4'096, 0.9999, {1'044'480, 4'096}},
      {kMiB, 0.5, {0, kMiB}},
      {8'192, 0.9999, {1'040'384, 8'192}},
      {6'000, 0.9999, {1'040'384, 6'000}},  // the excess is taken back in whole pages
      {2 * kMiB, 0.3, {0, kMiB}},           // more than the buffer holds
  };
  for (const Case& c : cases)
    EXPECT_EQ(buffer_window(kMiB, c.size, c.u), c.expected) << c.size << " at " << c.u;
}

TEST(Distributions, BatchSizeAndThinkTime) {
  struct Case {
    char dist;
    uint64_t setting;
    std::vector<double> draws;
    uint64_t batch, think;
  };
  const Case cases[] = {
      {'f', 8, {}, 8, 8},
      {'f', 40, {}, 16, 40},
      {'u', 8, {0.5, 0.5}, 9, 8},
      {'u', 8, {0.99, 0.25}, 16, 4},
      {'u', 16, {0.9, 0.9}, 16, 28},
      {'u', 8, {0.0, 0.0}, 1, 0},
      {'x', 8, {}, 0, 0},
  };
  for (const Case& c : cases) {
    StorageOptions o;
    o.chQueueDist = o.chThinkDist = c.dist;
    o.qwQueueDepth = o.qwThinkTime = c.setting;
    Script draws(c.draws);
    EXPECT_EQ(batch_size(o, draws), c.batch) << c.dist << " " << c.setting;
    EXPECT_EQ(think_time_us(o, draws), c.think) << c.dist << " " << c.setting;
    EXPECT_EQ(draws.taken(), c.draws.size()) << c.dist << " " << c.setting;
  }
}

}  // namespace
}  // namespace qelv::storage
