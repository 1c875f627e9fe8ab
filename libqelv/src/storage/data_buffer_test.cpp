#include "storage/data_buffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

namespace qelv::storage {
namespace {

TEST(DataBuffer, FirstPageIsRandBytesAndEachLaterPageCopiesItUnderItsNumber) {
  DataBuffer buffer(1'048'576);
  ASSERT_FALSE(buffer.empty());
  EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer.data()) % kPageSize, 0u);
  std::srand(7);
  fill_data_buffer(buffer.data(), buffer.size());
  std::srand(7);
  uint8_t first[kPageSize];
  for (uint8_t& b : first) b = static_cast<uint8_t>(std::rand());

  const uint8_t* data = buffer.data();
  for (std::size_t i = 0; i < kPageSize; ++i) ASSERT_EQ(data[i], first[i]) << i;
  for (std::size_t page = 1; page < 256; ++page) {
    const uint8_t* p = data + page * kPageSize;
    ASSERT_EQ(p[0], page) << "page " << page;
    for (std::size_t i = 1; i < kPageSize; ++i) ASSERT_EQ(p[i], first[i]) << page << ":" << i;
  }
}

}  // namespace
}  // namespace qelv::storage
