/*
 * Drives one temporary file through cache off, cache on and a refused switch, checking both the
 * returned mode and the real descriptor flags.
 */
#include "platform/file_cache.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>

namespace qelv {
namespace {

TEST(FileCache, NoCacheSwitchesODirectAndFallsBackWhenItIsRefused) {
  char name[] = "/tmp/qelv-file-cache-XXXXXX";
  const int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  // The open descriptor keeps the unlinked file usable, and no file is left behind if an
  // expectation fails.
  unlink(name);

  EXPECT_EQ(set_no_cache(fd, 1), FileCacheMode::kDirect);
  EXPECT_TRUE(fcntl(fd, F_GETFL) & O_DIRECT);
  EXPECT_EQ(set_no_cache(fd, 0), FileCacheMode::kCached);
  EXPECT_FALSE(fcntl(fd, F_GETFL) & O_DIRECT);

  auto refuse = [](int, int) {
    errno = EINVAL;
    return -1;
  };
  // O_DIRECT is already clear here, so the check below shows that the fallback leaves it clear.
  EXPECT_EQ(set_no_cache(fd, 1, refuse), FileCacheMode::kDropAfterTransfer);
  EXPECT_FALSE(fcntl(fd, F_GETFL) & O_DIRECT);
  close(fd);
}

}  // namespace
}  // namespace qelv
