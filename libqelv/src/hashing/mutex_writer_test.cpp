/*
 * Checks the two promises of the shared list: writes from several threads never mix within a
 * write, and a holder's failure closes the list to later users.
 */
#include "hashing/mutex_writer.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

namespace qelv {
namespace {

TEST(MutexWriter, AppendsWholeWritesFromSeveralWritersToOneList) {
  auto list = std::make_shared<SharedBytes>();
  std::vector<std::thread> writers;
  for (uint8_t w = 0; w < 4; ++w)
    writers.emplace_back([list, w] {
      MutexWriter writer(list);
      const std::vector<uint8_t> chunk(100, w);
      for (int i = 0; i < 200; ++i) EXPECT_EQ(writer.write(chunk), 100u);
    });
  for (auto& t : writers) t.join();
  SharedBytes::Access access = list->lock();
  ASSERT_EQ(access.bytes().size(), 4u * 200 * 100);
  // Each chunk repeats one value, so a chunk split by another writer would show unequal bytes
  // within a stretch of 100.
  for (std::size_t at = 0; at < access.bytes().size(); at += 100)
    for (std::size_t i = 1; i < 100; ++i) ASSERT_EQ(access.bytes()[at + i], access.bytes()[at]);
}

TEST(MutexWriter, FailsOnceAHolderFailedWithTheLockHeld) {
  auto list = std::make_shared<SharedBytes>();
  MutexWriter writer(list);
  writer.write(std::vector<uint8_t>{1, 2, 3});
  // The exception unwinds through `access` while it still holds the lock, which is what marks the
  // list broken.
  EXPECT_THROW(
      {
        SharedBytes::Access access = list->lock();
        access.bytes().push_back(4);
        throw std::runtime_error("holder failed");
      },
      std::runtime_error);
  EXPECT_THROW(writer.write(std::vector<uint8_t>{5}), std::runtime_error);
  EXPECT_THROW(list->lock(), std::runtime_error);
}

}  // namespace
}  // namespace qelv
