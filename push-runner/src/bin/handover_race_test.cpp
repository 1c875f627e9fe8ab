// The launcher against a process that keeps swapping the tool for an unsigned one while
// it is started over and over: only the file whose signature was checked may ever run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "tests/child_process.h"
#include "tests/signing_fixture.h"

namespace push_runner::testing {
namespace {

// Exchanges two names as fast as it can, in a child of its own, until it is destroyed
// or the test process ends (a crash or timeout must not leave it spinning).
// An exchange is atomic, so both names always exist and every launch finds a file.
class Swapper {
 public:
  Swapper(const std::string& a, const std::string& b) {
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
      // The parent may have ended before the signal was asked for.
      if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(1);
      for (;;) {
        if (renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) != 0) _exit(1);
      }
    }
  }
  ~Swapper() {
    if (pid_ <= 0 || !swapping()) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  Swapper(const Swapper&) = delete;
  Swapper& operator=(const Swapper&) = delete;
  bool started() const { return pid_ > 0; }
  // True while it swaps; false once it has stopped on an error (and is reaped).
  bool swapping() {
    if (!stopped_) stopped_ = waitpid(pid_, nullptr, WNOHANG) != 0;
    return !stopped_;
  }

 private:
  pid_t pid_ = -1;
  bool stopped_ = false;
};

constexpr char kUnsignedScript[] = "#!/bin/sh\necho unsigned ran\nexit 0\n";

TEST(LauncherUnderASwap, NeverStartsAFileOtherThanTheOneItChecked) {
  // Were the check and the start each to look the tool up by name, tens of these
  // launches would start the unsigned file: the check would read one file, execv the
  // other (or the kernel the unsigned script, whose shell then reopens the name).
  constexpr int kLaunches = 150;
  struct Case {
    const char* name;
    const char* tool;     // the path passed to the launcher, in the test directory
    const char* signed_;  // what is signed: the tool itself or its bundle
    bool script;          // the signed tool is a script rather than the probe program
  };
  const Case cases[] = {
      {"program", "tool", "tool", false},
      {"script", "tool", "tool", true},
      {"program in a bundle", "Tool.app/Contents/MacOS/tool", "Tool.app", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    if (c.script) {
      write_file(dir / c.tool, "#!/bin/sh\necho signed ran\nexit 7\n", 0755);
    } else {
      copy_file(PUSH_RUNNER_PROBE_TOOL, dir / c.tool, 0755);
    }
    sign(dir / c.signed_, "team");
    write_file(dir / "unsigned", kUnsignedScript, 0755);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());

    const std::string refused =
        "push-runner: signature verification failed for '" + dir / c.signed_ + "'\n";
    int started_signed = 0, refused_count = 0, unsigned_runs = 0, other = 0;
    std::string first_other;
    Swapper swapper(dir / c.tool, dir / "unsigned");
    ASSERT_TRUE(swapper.started());
    for (int i = 0; i < kLaunches; ++i) {
      const ChildResult r =
          run_child(PUSH_RUNNER_TEST_ANCHOR_PROGRAM,
                    {"push-runner", dir / c.tool, "collector-push"}, {"PROBE_EXIT=7"});
      if (r.exit_status == 7 && r.err.empty()) {
        ++started_signed;
      } else if (r.exit_status == 1 && r.err == refused) {
        ++refused_count;
      } else if (r.out == "unsigned ran\n") {
        ++unsigned_runs;
      } else if (other++ == 0) {  // the first is enough to tell what went wrong
        first_other = "status " + std::to_string(r.exit_status) + ", out '" + r.out.substr(0, 200) +
                      "', err '" + r.err.substr(0, 200) + "'";
      }
    }
    EXPECT_TRUE(swapper.swapping());
    EXPECT_EQ(unsigned_runs, 0) << "of " << kLaunches << " launches";
    EXPECT_EQ(other, 0) << "first: " << first_other;
    // How the race went is only recorded: any split of these two is right.
    RecordProperty(std::string(c.name) + " started", started_signed);
    RecordProperty(std::string(c.name) + " refused", refused_count);
  }
}

}  // namespace
}  // namespace push_runner::testing
