// The OS exports as an outside program calls them, through dlopen.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "lib/exports_testing.h"
#include "platform/file_size_signal_testing.h"
#include "qelv.h"

namespace {

namespace fs = std::filesystem;

// A fresh folder as TMPDIR while it lives, so that os2 makes its scratch folder there.
struct TemporaryTmpdir {
  TemporaryTmpdir() {
    std::string pattern = (fs::temp_directory_path() / "qelv_os2_XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path = pattern;
    setenv("TMPDIR", path.c_str(), 1);
  }
  ~TemporaryTmpdir() {
    unsetenv("TMPDIR");
    fs::remove_all(path);
  }
  fs::path path;
};

long peak_rss_kib() {
  rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

TEST(OsExports, Os1ClampsBeforeRunning) {
  auto os1 = QELV_TEST_EXPORT(os1);
  ASSERT_NE(os1, nullptr);
  EXPECT_GT(os1(0, 0, 0, 0), 0.0);
  // 1,000 children over 32 threads while 256 MiB (not 1 GiB) is held.
  const long before = peak_rss_kib();
  EXPECT_GT(os1(5000, 1024, 500, 64), 0.0);
  const long grown_mib = (peak_rss_kib() - before) / 1024;
  EXPECT_GE(grown_mib, 250) << "peak grew by " << grown_mib << " MiB";
  EXPECT_LT(grown_mib, 700) << "peak grew by " << grown_mib << " MiB";
}

TEST(OsExports, Os2RunsLeavesNothingAndRefusesALink) {
  auto os2 = QELV_TEST_EXPORT(os2);
  ASSERT_NE(os2, nullptr);
  const TemporaryTmpdir temporary;
  const fs::path& tmp = temporary.path;
  EXPECT_GT(os2(3, 4096, 1, 9, 9), 0.0);
  EXPECT_GT(os2(10, 4096, 4, 3, 1), 0.0);
  EXPECT_TRUE(std::isnan(os2(0, 4096, 1, 1, 2)));
  EXPECT_TRUE(fs::is_empty(tmp));
  // A link in place of the scratch folder fails the call instead of being followed.
  fs::create_directory_symlink(tmp, tmp / ("velmora_file_benchmark_" + std::to_string(getpid())));
  EXPECT_EQ(os2(1, 16, 1, 1, 0), -1.0);
}

// A write past the file-size limit fails the call like any failed write, on the calling
// thread and on the file-making threads alike, and takes every file and folder with it.
// The check's child is a fork of this program, which is sound here: every thread the
// earlier OS calls started was joined before they returned, and they leave no helper
// threads (no asynchronous I/O, no thread pool) whose absence a child would miss.
TEST(OsExports, Os2PastTheFileSizeLimitFailsAndRemovesEverything) {
  auto os2 = QELV_TEST_EXPORT(os2);
  ASSERT_NE(os2, nullptr);
  const TemporaryTmpdir temporary;
  const fs::path& tmp = temporary.path;
  for (const uint64_t threads : {1, 4}) {
    SCOPED_TRACE(threads);
    // 4,096 bytes a file: the first file passes the 1,000-byte limit.
    qelv::test_support::expect_alive_under_file_size_limit(1000, [&]() -> std::string {
      const double result = os2(3, 4096, threads, 1, 2);
      std::string wrong;
      if (result != -1.0) wrong += " result " + std::to_string(result) + ";";
      if (!fs::is_empty(tmp)) wrong += " files are left;";
      return wrong;
    });
  }
  EXPECT_TRUE(fs::is_empty(tmp));
}

}  // namespace
