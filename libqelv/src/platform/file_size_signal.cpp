/*
 * Blocks SIGXFSZ on construction and puts things back on destruction, guided by the mask and
 * pending state saved at the start. Signal masks belong to a thread, so the object must end on the
 * thread that made it.
 */
#include "platform/file_size_signal.h"

#include <pthread.h>
#include <time.h>

#include <cerrno>

namespace qelv {
namespace {

sigset_t file_size_signal() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGXFSZ);
  return set;
}

}  // namespace

FileSizeSignalBlock::FileSizeSignalBlock() {
  const sigset_t xfsz = file_size_signal();
  sigset_t before;
  pthread_sigmask(SIG_BLOCK, &xfsz, &before);
  was_blocked_ = sigismember(&before, SIGXFSZ) == 1;
  sigset_t pending;
  was_pending_ = sigpending(&pending) == 0 && sigismember(&pending, SIGXFSZ) == 1;
}

FileSizeSignalBlock::~FileSizeSignalBlock() {
  const sigset_t xfsz = file_size_signal();
  // The calls below can change errno, and the caller may still have to read EFBIG from its failed
  // write.
  const int saved_errno = errno;
  if (!was_pending_) {
    const timespec no_wait{};
    // The zero time-out makes this a poll: with nothing pending it fails with EAGAIN and the loop
    // ends. It must come before the unblocking, which would deliver a signal still pending.
    while (sigtimedwait(&xfsz, nullptr, &no_wait) == -1 && errno == EINTR) {
    }
  }
  if (!was_blocked_) pthread_sigmask(SIG_UNBLOCK, &xfsz, nullptr);
  errno = saved_errno;
}

}  // namespace qelv
