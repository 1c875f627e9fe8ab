// The launcher end to end: the real program, started as a separate process.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "tests/child_process.h"
#include "tests/signing_fixture.h"

namespace push_runner::testing {
namespace {

// The shipped build (it trusts the installed anchor) and the one that trusts the test
// anchor; only the latter can accept a tool signed here.
const std::string kShipped = PUSH_RUNNER_PROGRAM;
const std::string kTestAnchor = PUSH_RUNNER_TEST_ANCHOR_PROGRAM;

ChildResult launch(const std::string& program, std::vector<std::string> args,
                   const std::vector<std::string>& environment = {}) {
  args.insert(args.begin(), "push-runner");
  return run_child(program, args, environment);
}

std::string signature_failure(const std::string& path) {
  return "push-runner: signature verification failed for '" + path + "'\n";
}

TEST(Launcher, RefusesBadCommandLinesBeforeLookingAtTheTool) {
  const std::string usage = "push-runner: usage: push-runner <cli-path> <collector-push args...>\n";
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{}, usage},
      {{"/no/such/tool"}, usage},
      {{"/no/such/tool", ""}, "push-runner: rejected argument ''\n"},
      {{"/no/such/tool", "collector-push", "--revision=1", "-x"},
       "push-runner: rejected argument '--revision=1'\n"},
      {{"/no/such/tool", "value with blanks"},
       "push-runner: rejected argument 'value with blanks'\n"},
  };
  for (const Case& c : cases) {
    const ChildResult r = launch(kShipped, c.args);
    EXPECT_EQ(r.exit_status, 2) << r.err;
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
  }
}

TEST(Launcher, ReportsTheCheckedPath) {
  TempDir dir;
  write_file(dir / "real/tool", "#!/bin/sh\n", 0755);
  ASSERT_EQ(symlink("real/tool", (dir / "link").c_str()), 0);
  write_file(dir / "Outer.app/Contents/MacOS/tool", "#!/bin/sh\n", 0755);
  write_file(dir / "Nest.app/Contents/Inner.app/tool", "#!/bin/sh\n", 0755);
  sign(dir / "Outer.app", "other-team");
  sign(dir / "Nest.app/Contents/Inner.app", "team");
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0755), 0);

  struct Case {
    std::string cli_path;
    std::string checked;
  };
  const Case cases[] = {
      {"no/such/tool", "no/such/tool"},  // unresolvable: named as passed
      {dir / "link", dir / "real/tool"},
      {dir / "real/../real/./tool", dir / "real/tool"},
      {dir / "Outer.app/Contents/MacOS/tool", dir / "Outer.app"},    // another team's
      {dir / "Nest.app/Contents/Inner.app/tool", dir / "Nest.app"},  // only the inner signed
      {dir / "fifo", dir / "fifo"},  // refused, not waited on for a writer
  };
  for (const Case& c : cases) {
    const ChildResult r = launch(kTestAnchor, {c.cli_path, "collector-push"});
    EXPECT_EQ(r.exit_status, 1) << c.cli_path;
    EXPECT_EQ(r.err, signature_failure(c.checked));
  }
}

TEST(Launcher, ShippedBuildRefusesToolsSignedUnderTheTestAnchor) {
  TempDir dir;
  copy_file(PUSH_RUNNER_PROBE_TOOL, dir / "tool", 0755);
  sign(dir / "tool", "team");
  const ChildResult r = launch(kShipped, {dir / "tool", "collector-push"});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.err, signature_failure(dir / "tool"));
  EXPECT_EQ(r.out, "");
}

TEST(Launcher, HandsOverTheProcessToTheSignedTool) {
  TempDir dir;
  copy_file(PUSH_RUNNER_PROBE_TOOL, dir / "bin/tool", 0755);
  sign(dir / "bin/tool", "team");
  copy_file(PUSH_RUNNER_PROBE_TOOL, dir / "Tool.app/Contents/MacOS/tool", 0755);
  sign(dir / "Tool.app", "team");

  for (const std::string& cli_path :
       {dir / "bin/../bin/tool", dir / "Tool.app/Contents/MacOS/tool"}) {
    SCOPED_TRACE(cli_path);
    const ChildResult r = launch(kTestAnchor, {cli_path, "collector-push", "--revision", "42"},
                                 {"PROBE_VALUE=inherited", "PROBE_EXIT=7"});
    EXPECT_EQ(r.exit_status, 7) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "pid=" + std::to_string(r.pid) + "\nargv[0]=" + cli_path +
                         "\nargv[1]=collector-push\nargv[2]=--revision\nargv[3]=42\n"
                         "PROBE_VALUE=inherited\nown_descriptors=0\nclosed_streams=none\n");
  }
}

// A script's interpreter opens the script by the name the kernel passes it; that name is
// /dev/fd/N, the launcher's descriptor, so the interpreter reads the file that was checked.
TEST(Launcher, HandsOverASignedScriptThroughTheDescriptorItChecked) {
  TempDir dir;
  const std::string script =
      "#!/bin/sh\n"
      "printf '%s\\n' \"$0\" \"$@\" \"$PROBE_VALUE\"\n"
      "readlink -f \"$0\"\n"
      "exit 7\n";
  write_file(dir / "bin/tool", script, 0755);
  sign(dir / "bin/tool", "team");
  write_file(dir / "Tool.app/Contents/MacOS/tool", script, 0755);
  sign(dir / "Tool.app", "team");

  for (const std::string& cli_path : {dir / "bin/tool", dir / "Tool.app/Contents/MacOS/tool"}) {
    SCOPED_TRACE(cli_path);
    const ChildResult r = launch(kTestAnchor, {cli_path, "collector-push", "--revision", "42"},
                                 {"PROBE_VALUE=inherited"});
    EXPECT_EQ(r.exit_status, 7) << r.err;
    EXPECT_EQ(r.err, "");
    const size_t first_line = r.out.find('\n');
    EXPECT_THAT(r.out.substr(0, first_line), ::testing::MatchesRegex("/dev/fd/[0-9]+"));
    EXPECT_EQ(r.out.substr(first_line + 1),
              "collector-push\n--revision\n42\ninherited\n" + cli_path + "\n");
  }
}

// A standard stream the launcher was started without stays closed for the tool. Were the
// launcher's descriptor on the tool to take that number, a script (which keeps it across
// the hand-over) would read its own file as stdin, or write into it as stdout or stderr.
TEST(Launcher, LeavesClosedStandardStreamsClosedForTheTool) {
  TempDir dir;
  copy_file(PUSH_RUNNER_PROBE_TOOL, dir / "program", 0755);
  sign(dir / "program", "team");
  // The same facts as the probe program reports, taken before the report is opened.
  write_file(dir / "script",
             "#!/bin/sh\n"
             "closed=\n"
             "for fd in 0 1 2; do\n"
             "  [ -e /proc/$$/fd/$fd ] || closed=\"$closed${closed:+,}$fd\"\n"
             "done\n"
             "printf '%s\\n' \"$0\" \"$@\" \"closed_streams=${closed:-none}\" >\"$PROBE_REPORT\"\n"
             "exit 7\n",
             0755);
  sign(dir / "script", "team");
  ASSERT_FALSE(::testing::Test::HasFatalFailure());

  const std::string report = dir / "report";
  for (const int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    for (const bool script : {false, true}) {
      const std::string tool = dir / (script ? "script" : "program");
      SCOPED_TRACE(tool + " with descriptor " + std::to_string(stream) + " closed");
      unlink(report.c_str());
      const ChildResult r =
          run_child(kTestAnchor, {"push-runner", tool, "collector-push", "--revision", "42"},
                    {"PROBE_REPORT=" + report, "PROBE_VALUE=inherited", "PROBE_EXIT=7"}, stream);
      EXPECT_EQ(r.exit_status, 7) << r.err;
      EXPECT_EQ(r.out + r.err, "");
      const std::string facts = read_file(report);
      const std::string closed = "closed_streams=" + std::to_string(stream) + "\n";
      if (script) {
        const size_t first_line = facts.find('\n');
        // Not one of the standard streams' numbers, which would be the closed stream's.
        EXPECT_THAT(facts.substr(0, first_line),
                    ::testing::MatchesRegex("/dev/fd/([3-9]|[1-9][0-9]+)"));
        EXPECT_EQ(facts.substr(first_line + 1), "collector-push\n--revision\n42\n" + closed);
      } else {
        EXPECT_EQ(facts, "pid=" + std::to_string(r.pid) + "\nargv[0]=" + tool +
                             "\nargv[1]=collector-push\nargv[2]=--revision\nargv[3]=42\n"
                             "PROBE_VALUE=inherited\nown_descriptors=0\n" +
                             closed);
      }
    }
  }
}

TEST(Launcher, IgnoresTheOpenSslConfigurationOfItsEnvironment) {
  TempDir dir;
  copy_file(PUSH_RUNNER_PROBE_TOOL, dir / "tool", 0755);
  sign(dir / "tool", "team");
  // Were it read, this configuration would replace every algorithm with the null
  // provider's none, and no signature could verify.
  write_file(dir / "hostile.cnf",
             "openssl_conf = hostile_init\n"
             "[hostile_init]\nproviders = hostile_providers\n"
             "[hostile_providers]\nnull = null_provider\n"
             "[null_provider]\nactivate = 1\n");
  const ChildResult r = launch(kTestAnchor, {dir / "tool", "collector-push"},
                               {"OPENSSL_CONF=" + dir / "hostile.cnf", "PROBE_EXIT=7"});
  EXPECT_EQ(r.exit_status, 7) << r.err;
  EXPECT_EQ(r.err, "");
}

TEST(Launcher, ReportsAFailedHandOverWithTheSystemError) {
  TempDir dir;
  copy_file(PUSH_RUNNER_PROBE_TOOL, dir / "Tool.app/Contents/MacOS/tool", 0644);
  sign(dir / "Tool.app", "team");
  const ChildResult r =
      launch(kTestAnchor, {dir / "Tool.app/Contents/MacOS/tool", "collector-push"});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.err, "push-runner: execv failed: " + std::string(std::strerror(EACCES)) +
                       " (os error " + std::to_string(EACCES) + ")\n");
}

}  // namespace
}  // namespace push_runner::testing
