#include "platform/file_size_signal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/file_size_signal_testing.h"

namespace qelv {
namespace {

bool blocked() {
  sigset_t mask;
  pthread_sigmask(SIG_BLOCK, nullptr, &mask);
  return sigismember(&mask, SIGXFSZ) == 1;
}

// Writes 4,096 bytes to a fresh file under the 1,000-byte limit, inside a block.
std::string write_past_the_limit() {
  char name[] = "/tmp/qelv-file-size-XXXXXX";
  const int fd = mkstemp(name);
  if (fd < 0) return " mkstemp failed;";
  unlink(name);
  std::string wrong;
  {
    const FileSizeSignalBlock block;
    const char bytes[4096] = {};
    if (write(fd, bytes, sizeof bytes) != 1000) wrong += " the first write is not cut short;";
    if (write(fd, bytes, sizeof bytes) != -1 || errno != EFBIG) wrong += " no EFBIG;";
  }
  close(fd);
  return wrong;
}

void block_it() {
  sigset_t xfsz;
  sigemptyset(&xfsz);
  sigaddset(&xfsz, SIGXFSZ);
  pthread_sigmask(SIG_BLOCK, &xfsz, nullptr);
}

// Only what the write raised is taken, and the caller's own mask comes back as it was.
TEST(FileSizeSignalBlock, AFailedWriteLeavesTheCallersMaskAndSignalsAsTheyWere) {
  struct Case {
    const char* what;
    bool caller_blocks;
    bool caller_pending;  // a SIGXFSZ of the caller's own, pending before the block
  };
  for (const Case c : {Case{"not blocked", false, false}, Case{"blocked", true, false},
                       Case{"blocked and pending", true, true}}) {
    SCOPED_TRACE(c.what);
    test_support::expect_alive_under_file_size_limit(1000, [&]() -> std::string {
      if (c.caller_blocks) block_it();
      if (c.caller_pending) pthread_kill(pthread_self(), SIGXFSZ);
      std::string wrong = write_past_the_limit();
      if (blocked() != c.caller_blocks) wrong += " the mask changed;";
      if (c.caller_pending) {
        sigset_t xfsz;
        sigemptyset(&xfsz);
        sigaddset(&xfsz, SIGXFSZ);
        const timespec no_wait{};
        if (sigtimedwait(&xfsz, nullptr, &no_wait) != SIGXFSZ) wrong += " the caller's was taken;";
      }
      return wrong;
    });
  }
}

}  // namespace
}  // namespace qelv
