/*
 * Runs the benchmark against the real file system and checks the files while they exist, through
 * the before_cleanup hook, and the folder after they should be gone. The fixture redirects TMPDIR,
 * so each test can predict the scratch path and plant links, folders or files there first. Further
 * tests force failures: a refused folder, a thread that won't start and a write past the size
 * limit. The fixture changes the environment of the whole process, so its tests can't run side by
 * side in one process.
 */
#include "os/file_creation.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <system_error>
#include <thread>

#include "os/scratch_dir.h"
#include "run/thread_starter_fake.h"

namespace qelv::os {
namespace {

namespace fs = std::filesystem;

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
  return names;
}

// Points TMPDIR at a fresh private folder for the test, so the scratch folder this
// process uses (named after its id) sits where nothing else looks.
class FileCreation : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("TMPDIR");
    if (old != nullptr) old_tmpdir_ = old;
    std::string pattern = (fs::path(old ? old : "/tmp") / "qelv_files_XXXXXX").string();
    // mkdtemp replaces the X's in `pattern` itself, so the string holds the real folder name
    // afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    tmp_ = pattern;
    setenv("TMPDIR", tmp_.c_str(), 1);
    // Has to match the name that setup_directory builds, or the tests would look at and plant
    // things in the wrong place.
    scratch_ = tmp_ / ("velmora_file_benchmark_" + std::to_string(getpid()));
  }
  void TearDown() override {
    // An unset TMPDIR is restored as unset, which differs from setting it to an empty string.
    if (old_tmpdir_)
      setenv("TMPDIR", old_tmpdir_->c_str(), 1);
    else
      unsetenv("TMPDIR");
    fs::remove_all(tmp_);
  }

  FileCreationConfig config(uint64_t count, uint64_t size, uint64_t threads, FileKind::Tag kind,
                            ContentKind content) const {
    FileCreationConfig c;
    c.file_kind = {kind, {}};
    c.file_count = count;
    c.file_size = size;
    c.threads = threads;
    c.content_kind = content;
    return c;
  }

  std::optional<std::string> old_tmpdir_;
  fs::path tmp_, scratch_;
};

TEST_F(FileCreation, SequentialFilesAreRightWhileTheyExistAndGoneAfter) {
  const FileCreationConfig c = config(3, 40, 1, FileKind::Txt, ContentKind::Text);
  FileCreationBenchmark benchmark(temporary_directory());
  // Shows that the hook really ran; otherwise the checks inside it could be skipped unnoticed.
  bool inspected = false;
  benchmark.before_cleanup = [&] {
    inspected = true;
    EXPECT_EQ(names_in(scratch_),
              (std::set<std::string>{"benchmark_file_0.txt", "benchmark_file_1.txt",
                                     "benchmark_file_2.txt"}));
    // The sentence with its trailing space is 32 bytes long, so 40 bytes hold it once plus its
    // first 8 bytes, "This is ".
    for (const std::string& name : names_in(scratch_))
      EXPECT_EQ(read_all(scratch_ / name), "This is benchmark file content. This is ") << name;
    struct stat st;
    ASSERT_EQ(lstat(scratch_.c_str(), &st), 0);
    // The mask 07777 keeps the set-id and sticky bits as well as the permissions, so none of these
    // may be set.
    EXPECT_EQ(st.st_mode & 07777, 0700u);
  };
  const std::vector<FileOperationTiming> timings = benchmark.run(c);
  EXPECT_TRUE(inspected);
  ASSERT_EQ(timings.size(), 3u);
  for (const FileOperationTiming& t : timings) {
    // The three steps are disjoint intervals inside the total.
    EXPECT_GE(t.create_ms, 0.0);
    EXPECT_GE(t.write_ms, 0.0);
    EXPECT_GE(t.close_ms, 0.0);
    EXPECT_GE(t.total_ms, t.create_ms + t.write_ms + t.close_ms);
  }
  EXPECT_FALSE(fs::exists(scratch_));
  EXPECT_TRUE(benchmark.created_files().empty());
  EXPECT_TRUE(benchmark.created_dirs().empty());
}

TEST_F(FileCreation, ConcurrentFilesAreNamedByThreadAndNumber) {
  const FileCreationConfig c = config(10, 100, 4, FileKind::Bin, ContentKind::BytePattern);
  const std::vector<uint8_t> content = generate_content(ContentKind::BytePattern, 100);
  FileCreationBenchmark benchmark(temporary_directory());
  benchmark.before_cleanup = [&] {
    std::set<std::string> expected;
    // Ten files over four threads: threads 0 and 1 make three each, threads 2 and 3 make two each.
    for (int t = 0; t < 4; ++t)
      for (int j = 0; j < (t < 2 ? 3 : 2); ++j)
        expected.insert("benchmark_file_" + std::to_string(t) + "_" + std::to_string(j) + ".bin");
    EXPECT_EQ(names_in(scratch_), expected);
    for (const std::string& name : names_in(scratch_))
      EXPECT_EQ(read_all(scratch_ / name), std::string(content.begin(), content.end())) << name;
  };
  EXPECT_EQ(benchmark.run(c).size(), 10u);
  EXPECT_FALSE(fs::exists(scratch_));
}

TEST_F(FileCreation, EmptyContentAndNoExtension) {
  FileCreationBenchmark benchmark(temporary_directory());
  benchmark.before_cleanup = [&] {
    EXPECT_EQ(names_in(scratch_), (std::set<std::string>{"benchmark_file_0", "benchmark_file_1"}));
    for (const std::string& name : names_in(scratch_))
      EXPECT_EQ(fs::file_size(scratch_ / name), 0u);
  };
  // The size of 4096 is asked for on purpose: the Empty kind ignores it, and the files must still
  // be 0 bytes long.
  benchmark.run(config(2, 4096, 1, FileKind::None, ContentKind::Empty));
  EXPECT_FALSE(fs::exists(scratch_));
}

TEST_F(FileCreation, NoFilesGiveNanAndLeaveNothing) {
  EXPECT_TRUE(
      std::isnan(run_file_creation_test(0, 4096, 1, {FileKind::Txt, {}}, ContentKind::Text)));
  // The same with three workers, each of which gets a share of zero files.
  EXPECT_TRUE(
      std::isnan(run_file_creation_test(0, 4096, 3, {FileKind::Txt, {}}, ContentKind::Text)));
  EXPECT_TRUE(fs::is_empty(tmp_));
  EXPECT_GT(run_file_creation_test(5, 4096, 2, {FileKind::Log, {}}, ContentKind::Zeroes), 0.0);
  EXPECT_TRUE(fs::is_empty(tmp_));
}

// Calls share the folder and the file names; run together, one call's cleanup would
// take the other's folder away unless they are serialised.
TEST_F(FileCreation, CallsFromSeveralThreadsDoNotDisturbEachOther) {
  std::atomic<int> failures{0};
  std::vector<std::thread> callers;
  for (uint64_t threads : {1u, 1u, 3u, 3u})
    callers.emplace_back([&, threads] {
      // Written as !(x > 0) so that NaN counts as a failure as well as -1.0. The callers mix
      // sequential and concurrent runs, 20 in total.
      for (int i = 0; i < 5; ++i)
        if (!(run_file_creation_test(50, 512, threads, {FileKind::Txt, {}}, ContentKind::Text) > 0))
          ++failures;
    });
  for (std::thread& t : callers) t.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_TRUE(fs::is_empty(tmp_));
}

TEST_F(FileCreation, PlantedLinkInPlaceOfTheFolderIsRefused) {
  const fs::path victim = tmp_ / "victim";
  fs::create_directory(victim);
  // The two names are those of the first file in a sequential and in a concurrent run. If the
  // folder link were followed, these files would be truncated and later deleted.
  std::ofstream(victim / "benchmark_file_0.txt") << "precious";
  std::ofstream(victim / "benchmark_file_0_0.txt") << "precious";
  fs::create_directory_symlink(victim, scratch_);
  for (uint64_t threads : {1u, 2u})
    EXPECT_EQ(run_file_creation_test(2, 16, threads, {FileKind::Txt, {}}, ContentKind::Zeroes),
              -1.0)
        << threads;
  EXPECT_EQ(names_in(victim),
            (std::set<std::string>{"benchmark_file_0.txt", "benchmark_file_0_0.txt"}));
  EXPECT_EQ(read_all(victim / "benchmark_file_0.txt"), "precious");
  EXPECT_EQ(read_all(victim / "benchmark_file_0_0.txt"), "precious");
  // The link is still there because a refused folder is never recorded for cleanup.
  EXPECT_TRUE(fs::is_symlink(scratch_));
}

TEST_F(FileCreation, PlantedLinkInPlaceOfAFileIsNotFollowed) {
  const fs::path victim = tmp_ / "victim.txt";
  std::ofstream(victim) << "precious";
  ASSERT_EQ(mkdir(scratch_.c_str(), 0700), 0);
  // One link for each mode: the sequential run meets its link at the first file, the concurrent
  // one in thread 1, while thread 0 can still create benchmark_file_0_0.txt, which must be removed
  // again.
  fs::create_symlink(victim, scratch_ / "benchmark_file_0.txt");
  fs::create_symlink(victim, scratch_ / "benchmark_file_1_0.txt");
  for (uint64_t threads : {1u, 2u})
    EXPECT_EQ(run_file_creation_test(2, 16, threads, {FileKind::Txt, {}}, ContentKind::Zeroes),
              -1.0)
        << threads;
  EXPECT_EQ(read_all(victim), "precious");
  // Our own files went; the planted links stay where they were.
  EXPECT_EQ(names_in(scratch_),
            (std::set<std::string>{"benchmark_file_0.txt", "benchmark_file_1_0.txt"}));
}

TEST_F(FileCreation, FolderOfAnotherUserIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make a folder another user owns";
  ASSERT_EQ(mkdir(scratch_.c_str(), 0777), 0);
  ASSERT_EQ(chown(scratch_.c_str(), 65534, 65534), 0);
  EXPECT_EQ(run_file_creation_test(1, 16, 1, {FileKind::Txt, {}}, ContentKind::Zeroes), -1.0);
  // The folder must survive and stay empty: the run stops before making a file, and cleanup has no
  // record of the folder.
  EXPECT_TRUE(fs::is_directory(scratch_));
  EXPECT_TRUE(fs::is_empty(scratch_));
}

TEST_F(FileCreation, OwnExistingFolderIsAccepted) {
  ASSERT_EQ(mkdir(scratch_.c_str(), 0700), 0);
  EXPECT_GT(run_file_creation_test(2, 16, 1, {FileKind::Txt, {}}, ContentKind::Zeroes), 0.0);
  // An accepted folder is recorded like a new one, so it is removed at the end although it existed
  // before the run.
  EXPECT_FALSE(fs::exists(scratch_));
}

TEST_F(FileCreation, ThreadThatCannotBeCreatedFailsTheRunAndEverythingIsRemoved) {
  std::atomic<int> calls{0};
  {
    FileCreationBenchmark benchmark(temporary_directory());
    // The first two starts succeed and the third fails, so only threads 0 and 1 work.
    benchmark.start_thread = failing_after(2, calls);
    EXPECT_THROW(benchmark.run(config(10, 64, 4, FileKind::Tmp, ContentKind::Text)), FileTestError);
    // The exception left run before its cleanup call, so the files are still there while the
    // benchmark lives. The end of this block destroys it, and that removes them.
    EXPECT_EQ(benchmark.created_files().size(), 6u);  // threads 0 and 1, three files each
    EXPECT_EQ(names_in(scratch_).size(), 6u);
  }
  EXPECT_FALSE(fs::exists(scratch_));
}

TEST_F(FileCreation, FileWhoseWriteFailsIsStillRemoved) {
  // Writes past the file-size limit fail with EFBIG (the signal is ignored).
  struct sigaction ignore = {}, old_action;
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &old_action), 0);
  rlimit old_limit;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  rlimit small = old_limit;
  // Only the soft limit is lowered, so the old value can be restored without privileges. Of 4096
  // bytes the first write stores 1000, and the next one, starting at the limit, fails.
  small.rlim_cur = 1000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const double sequential =
      run_file_creation_test(2, 4096, 1, {FileKind::Txt, {}}, ContentKind::Text);
  const double concurrent =
      run_file_creation_test(4, 4096, 2, {FileKind::Txt, {}}, ContentKind::Text);
  // Limit and signal action are put back before the checks, so a failure report written to a file
  // does not fall under the limit.
  setrlimit(RLIMIT_FSIZE, &old_limit);
  sigaction(SIGXFSZ, &old_action, nullptr);
  EXPECT_EQ(sequential, -1.0);
  EXPECT_EQ(concurrent, -1.0);
  EXPECT_TRUE(fs::is_empty(tmp_));
}

}  // namespace
}  // namespace qelv::os
