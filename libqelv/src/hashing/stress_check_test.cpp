#include "hashing/stress_check.h"

#include <gtest/gtest.h>

#include <vector>

#include "hashing/builtin_data.h"
#include "platform/work_pool.h"

namespace qelv {
namespace {

std::vector<uint8_t> copy_of_builtin() {
  const auto c = builtin_gzip_copy();
  return {c.begin(), c.end()};
}

// Every variant differs from what the compressor writes, so the loop ends after its
// first round; were the comparison wrong, these would never return.
TEST(Stress, EndsAfterOneRoundOnAnyDifference) {
  std::vector<uint8_t> one_byte = copy_of_builtin();
  one_byte[one_byte.size() / 2] ^= 0x01;
  std::vector<uint8_t> longer = copy_of_builtin();
  longer.push_back(0);  // the output is then a prefix of the expected bytes
  std::vector<uint8_t> shorter = copy_of_builtin();
  shorter.pop_back();  // the output is one byte longer than the expected bytes
  for (const auto* expected : {&one_byte, &longer, &shorter}) EXPECT_TRUE(stress(*expected));
}

TEST(Stress, AllLoopsOnThePoolReturnOnADifference) {
  std::vector<uint8_t> expected = copy_of_builtin();
  expected.back() ^= 0x80;
  EXPECT_TRUE(stress_on_pool(logical_processors(), expected));
}

}  // namespace
}  // namespace qelv
