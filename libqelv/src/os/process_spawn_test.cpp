/*
 * Starts real child processes and checks what they receive, what the parent still holds afterwards
 * and how failures are reported. Tests that call spawn_sequential or spawn_concurrent directly
 * must wait for the returned children themselves, while run_process_spawn_test does so on its own.
 * has_unwaited_children looks at the whole process, so a child left over by one test would also
 * fail later checks. Thread creation failures are produced through the spawner's start_thread
 * member.
 */
#include "os/process_spawn.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "os/child_process.h"
#include "run/thread_starter_fake.h"

namespace qelv::os {
namespace {

// True while this process has a child that nobody waited for (running or a zombie).
bool has_unwaited_children() {
  errno = 0;
  // With WNOHANG, waitpid returns 0 while children are running, a pid for one that has exited, and
  // -1 with ECHILD when there is none. A zombie found here is reaped by the call, so asking again
  // may give another answer.
  return !(waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD);
}

// A private folder for one test, removed with everything in it.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qelv_spawn_XXXXXX").string();
    // mkdtemp replaces the X characters in place, so `pattern` must be writable and afterwards
    // holds the real folder name.
    if (mkdtemp(pattern.data()) == nullptr) throw std::system_error(errno, std::generic_category());
    path_ = pattern;
  }
  ~TempFolder() { std::filesystem::remove_all(path_); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

TEST(ProcessSpawn, ChildSeesTheExtraVariablesOnceBesideTheInheritedOnes) {
  TempFolder folder;
  const auto out = folder.path() / "env.txt";
  const auto script = folder.path() / "dump-env";
  // The shell's own /proc entry holds the environment exactly as the child received it;
  // the shell itself would fold duplicate names into one.
  std::ofstream(script) << "#!/bin/sh\ncat /proc/$$/environ > '" << out.string() << "'\n";
  // The script is started as a program, which needs the execute permission that a newly written
  // file lacks.
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  // One inherited name collides with a configured variable and the other does not, so a single
  // child shows both replacement and plain inheritance.
  ASSERT_EQ(setenv("BENCHMARK_VAR_1", "inherited", 1), 0);
  ASSERT_EQ(setenv("QELV_SPAWN_TEST_KEPT", "kept", 1), 0);

  ProcessSpawner spawner;
  spawner.setup_env_vars(2);
  ProcessSpawnConfig config;
  config.command = script.string();
  config.count = 1;
  const SpawnOutcome outcome = spawn_sequential(spawner, config);
  // The script writes its file while it runs, so the file is complete only after this wait.
  wait_for_children(outcome.children);
  unsetenv("BENCHMARK_VAR_1");
  unsetenv("QELV_SPAWN_TEST_KEPT");
  ASSERT_FALSE(outcome.error) << *outcome.error;
  ASSERT_EQ(outcome.children.size(), 1u);

  std::ifstream in(out);
  std::map<std::string, std::vector<std::string>> seen;
  // Entries in /proc environ end with a NUL byte, not a newline. Values are collected in a vector
  // per name, so a variable passed twice would show up as two values.
  for (std::string line; std::getline(in, line, '\0');) {
    const auto eq = line.find('=');
    if (eq != std::string::npos) seen[line.substr(0, eq)].push_back(line.substr(eq + 1));
  }
  using Values = std::vector<std::string>;
  EXPECT_EQ(seen["BENCHMARK_VAR_0"], Values{"value_0"});
  EXPECT_EQ(seen["BENCHMARK_VAR_1"], Values{"value_1"});  // replaced, not added twice
  EXPECT_EQ(seen["QELV_SPAWN_TEST_KEPT"], Values{"kept"});
  EXPECT_FALSE(seen.contains("BENCHMARK_VAR_2"));
}

TEST(ProcessSpawn, SetupEnvVarsReplacesTheEarlierSet) {
  ProcessSpawner spawner;
  spawner.setup_env_vars(3);
  spawner.setup_env_vars(1);
  EXPECT_EQ(spawner.env_vars(),
            (std::map<std::string, std::string>{{"BENCHMARK_VAR_0", "value_0"}}));
}

TEST(ProcessSpawn, MemoryBlockIsResidentAndZero) {
  ProcessSpawner spawner;
  spawner.allocate_memory(0);
  EXPECT_EQ(spawner.memory(), nullptr);
  spawner.allocate_memory(4);
  ASSERT_EQ(spawner.memory_bytes(), 4u << 20);
  const long page = sysconf(_SC_PAGESIZE);
  // mincore needs a page-aligned start, so the address is rounded down and the page count below is
  // rounded up. With 4,096-byte pages, a 4 MiB block starting 16 bytes into a page spans 1,025
  // pages.
  const auto first = reinterpret_cast<uintptr_t>(spawner.memory()) & ~uintptr_t(page - 1);
  const auto end = reinterpret_cast<uintptr_t>(spawner.memory()) + spawner.memory_bytes();
  std::vector<unsigned char> resident((end - first + page - 1) / page);
  ASSERT_EQ(mincore(reinterpret_cast<void*>(first), end - first, resident.data()), 0);
  // Every page that holds one of the block's 4,096-byte steps was written.
  for (std::size_t offset = 0; offset < spawner.memory_bytes(); offset += 4096) {
    const std::size_t i = (reinterpret_cast<uintptr_t>(spawner.memory()) + offset - first) / page;
    // The lowest bit of each mincore byte tells whether that page is resident.
    ASSERT_TRUE(resident[i] & 1) << "page " << i;
  }
  // A stride of 4,093 falls 3 bytes further back in each successive 4,096-byte step, so the
  // samples hit varying offsets and not just the bytes that allocate_memory wrote itself.
  for (std::size_t i = 0; i < spawner.memory_bytes(); i += 4093) ASSERT_EQ(spawner.memory()[i], 0);
}

TEST(ProcessSpawn, RunsReturnElapsedMillisecondsAndLeaveNoChild) {
  struct Case {
    uint64_t count, memory_mib, env_vars, concurrency;
  };
  // The last two cases have more threads than children: 3 children over 8 threads, and 1 child
  // over 32, which leaves 31 threads without work.
  for (const Case& c :
       {Case{10, 0, 0, 1}, Case{10, 1, 2, 4}, Case{3, 0, 0, 8}, Case{1, 0, 100, 32}}) {
    EXPECT_GT(run_process_spawn_test(c.count, c.memory_mib, c.env_vars, c.concurrency), 0.0)
        << c.count << " children over " << c.concurrency;
    EXPECT_FALSE(has_unwaited_children());
  }
}

// Every thread is started, also one with nothing to do; a thread that cannot be created
// ends the call with the children of the threads that did start.
TEST(ProcessSpawn, ConcurrentSplitAndThreadCreationFailure) {
  struct Case {
    uint64_t count, concurrency;
    int allowed, threads_asked;
    std::size_t children;
    bool fails;
  };
  // In the third case 20 children over 4 threads make shares of 5; two threads start and the third
  // request fails, giving 3 requests and 10 children. In the last case the first request already
  // fails, so there are no children.
  const Case cases[] = {
      {3, 8, 100, 8, 3, false},
      {10, 4, 100, 4, 10, false},
      {20, 4, 2, 3, 10, true},
      {5, 4, 0, 1, 0, true},
  };
  for (const Case& c : cases) {
    std::atomic<int> calls{0};
    ProcessSpawner spawner;
    spawner.start_thread = failing_after(c.allowed, calls);
    ProcessSpawnConfig config;
    config.count = c.count;
    config.concurrency = c.concurrency;
    const SpawnOutcome outcome = spawn_concurrent(spawner, config);
    // These children must be gone before the second run, or the check for unwaited children would
    // find them.
    wait_for_children(outcome.children);
    EXPECT_EQ(calls.load(), c.threads_asked) << c.count << " over " << c.concurrency;
    EXPECT_EQ(outcome.children.size(), c.children) << c.count << " over " << c.concurrency;
    EXPECT_EQ(outcome.error.has_value(), c.fails) << c.count << " over " << c.concurrency;

    // The second run uses the same spawner and starter, so the counter goes back to zero and the
    // same outcome is expected.
    calls = 0;
    EXPECT_EQ(run_process_spawn_test(config, spawner) == -1.0, c.fails);
    EXPECT_FALSE(has_unwaited_children());
  }
}

TEST(ProcessSpawn, MissingProgramFailsAfterEveryStartedChildWasWaitedFor) {
  for (uint64_t concurrency : {1u, 3u}) {
    ProcessSpawnConfig config;
    config.command = "/nonexistent/qelv-no-such-program";
    config.count = 5;
    config.concurrency = concurrency;
    ProcessSpawner spawner;
    EXPECT_EQ(run_process_spawn_test(config, spawner), -1.0) << concurrency;
    EXPECT_FALSE(has_unwaited_children());

    // run_process_spawn_test reduces a failure to -1.0, so the spawn is repeated directly to see
    // the text. With 3 threads the shares are 2, 2 and 1; each thread stops at its first failure
    // and the error of the first in start order is reported.
    const SpawnOutcome outcome =
        concurrency < 2 ? spawn_sequential(spawner, config) : spawn_concurrent(spawner, config);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(*outcome.error, "Failed to spawn process: No such file or directory");
    EXPECT_TRUE(outcome.children.empty());
  }
}

TEST(CreateCommand, DefaultProgramOrTheConfiguredOne) {
  struct stat st;
  const Command fallback = create_command(std::nullopt);
  // The expected default depends on the machine: the fixed path where it exists, otherwise a bare
  // name looked up through the search path.
  if (stat("/bin/true", &st) == 0) {
    EXPECT_EQ(fallback.program, "/bin/true");
    EXPECT_FALSE(fallback.search_path);
  } else {
    EXPECT_EQ(fallback.program, "true");
    EXPECT_TRUE(fallback.search_path);
  }
  const Command by_name = create_command("true");
  EXPECT_TRUE(by_name.search_path);
  const SpawnResult child = spawn_process(by_name);
  ASSERT_TRUE(child.started()) << child.error;
  wait_for_children({child.pid});
  // A name containing a slash is a path already, so it is not searched for.
  EXPECT_FALSE(create_command("./true").search_path);
}

}  // namespace
}  // namespace qelv::os
