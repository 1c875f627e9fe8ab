/*
 * Switches O_DIRECT by reading the descriptor's status flags and writing them back with that one
 * bit changed, so the other flags survive, and returns the mode the caller must then follow.
 */
#include "platform/file_cache.h"

#include <fcntl.h>

namespace qelv {

int fcntl_set_status_flags(int fd, int flags) { return fcntl(fd, F_SETFL, flags); }

FileCacheMode set_no_cache(int fd, int no_cache, SetStatusFlags set_flags) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags == -1) return no_cache ? FileCacheMode::kDropAfterTransfer : FileCacheMode::kCached;
  if (!no_cache) {
    set_flags(fd, flags & ~O_DIRECT);
    return FileCacheMode::kCached;
  }
  if (set_flags(fd, flags | O_DIRECT) == 0) return FileCacheMode::kDirect;
  return FileCacheMode::kDropAfterTransfer;
}

// A length of 0 means everything from the offset to the end of the file.
void drop_cached_pages(int fd, uint64_t offset, uint64_t length) {
  posix_fadvise(fd, static_cast<off_t>(offset), static_cast<off_t>(length), POSIX_FADV_DONTNEED);
}

}  // namespace qelv
