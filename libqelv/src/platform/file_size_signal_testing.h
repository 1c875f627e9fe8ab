// For tests of code that writes files: runs a check in a child process under a lowered
// file-size limit, so that a SIGXFSZ the code lets through shows as the child's death
// by that signal instead of ending the test program.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace qelv::test_support {

// True when SIGXFSZ is pending for the calling thread or the process.
inline bool file_size_signal_pending() {
  sigset_t pending;
  return sigpending(&pending) == 0 && sigismember(&pending, SIGXFSZ) == 1;
}

// In the child: lowers the limit, runs body, reports what went wrong and ends.
[[noreturn]] inline void run_under_file_size_limit(rlim_t bytes,
                                                   const std::function<std::string()>& body) {
  const rlimit limit{bytes, bytes};
  std::string wrong = setrlimit(RLIMIT_FSIZE, &limit) == 0 ? body() : "setrlimit failed";
  if (file_size_signal_pending()) wrong += " SIGXFSZ is pending afterwards;";
  std::fputs(wrong.c_str(), stderr);
  std::_Exit(wrong.empty() ? 0 : 1);
}

// Runs `body` in a child whose file-size limit is `bytes` and expects the child to end
// normally, with nothing wrong: body returns what went wrong (empty when all held), and
// a SIGXFSZ still pending afterwards counts as wrong too.
inline void expect_alive_under_file_size_limit(rlim_t bytes,
                                               const std::function<std::string()>& body) {
  EXPECT_EXIT(run_under_file_size_limit(bytes, body), ::testing::ExitedWithCode(0), "");
}

}  // namespace qelv::test_support
