// Stand-in for the per-file cache switch F_NOCACHE: the cache is bypassed with O_DIRECT,
// set or cleared on the open descriptor. A file system that refuses O_DIRECT still gets
// its cached pages dropped after each transfer (posix_fadvise DONTNEED), which keeps
// later transfers from being served from memory.
#pragma once

#include <cstdint>

namespace qelv {

enum class FileCacheMode {
  kCached,             // the cache is in use
  kDirect,             // O_DIRECT is set: transfers bypass the cache
  kDropAfterTransfer,  // O_DIRECT refused: call drop_cached_pages after each transfer
};

// fcntl(fd, F_SETFL, flags), or a replacement in tests.
using SetStatusFlags = int (*)(int fd, int flags);
int fcntl_set_status_flags(int fd, int flags);

// What F_NOCACHE set to `no_cache` does: non-zero switches the cache off, zero back on.
FileCacheMode set_no_cache(int fd, int no_cache, SetStatusFlags set_flags = fcntl_set_status_flags);

// Drops the cached pages of a range, so the next transfer of it goes to the device.
void drop_cached_pages(int fd, uint64_t offset, uint64_t length);

}  // namespace qelv
