// c1 and c1_last_error as a caller reaches them: through dlopen and dlsym.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "lib/exports_testing.h"
#include "platform/file_size_signal_testing.h"
#include "qelv.h"

namespace {

class StorageExports : public ::testing::Test {
 protected:
  void SetUp() override {
    c1_ = QELV_TEST_EXPORT(c1);
    last_error_ = QELV_TEST_EXPORT(c1_last_error);
    ASSERT_NE(c1_, nullptr);
    ASSERT_NE(last_error_, nullptr);
  }
  decltype(&c1) c1_ = nullptr;
  decltype(&c1_last_error) last_error_ = nullptr;
};

TEST_F(StorageExports, UnusableFoldersGiveZeroAtOnce) {
  const std::string too_long(983, 'd');
  for (const char* dir : {static_cast<const char*>(nullptr), "", too_long.c_str()}) {
    EXPECT_EQ(c1_(1, 1, dir), 0u);
    EXPECT_EQ(last_error_(), nullptr);
  }
}

// The one run at full length: five seconds after the prefill.
TEST_F(StorageExports, ARandomReadRunMeasuresAndLeavesTheScratchFile) {
  std::string dir = (std::filesystem::temp_directory_path() / "qelv-c1-XXXXXX").string();
  ASSERT_NE(mkdtemp(dir.data()), nullptr);
  EXPECT_GT(c1_(0, 0, dir.c_str()), 0u);
  EXPECT_EQ(last_error_(), nullptr);
  struct stat st;
  ASSERT_EQ(stat((dir + "/velmora.deleteme").c_str(), &st), 0);
  EXPECT_GE(st.st_size, 1'179'648);
  std::filesystem::remove_all(dir);
}

// The prefill passes a file-size limit of three of its nine chunks: a failed run, not a
// caller ended by SIGXFSZ.
TEST_F(StorageExports, APrefillPastTheFileSizeLimitFailsTheRun) {
  // The child is a fresh run of this program, not a fork of it: after a run of c1 here,
  // glibc keeps its idle asynchronous-I/O threads for a while and believes they are
  // there in a forked child too, where they are not, so a request the child made would
  // never be served. The child runs this test again up to the check, in a folder of
  // its own, which it removes itself.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::string dir = (std::filesystem::temp_directory_path() / "qelv-c1-XXXXXX").string();
  ASSERT_NE(mkdtemp(dir.data()), nullptr);
  qelv::test_support::expect_alive_under_file_size_limit(393'216, [&]() -> std::string {
    const unsigned int result = c1_(1, 1, dir.c_str());
    std::filesystem::remove_all(dir);
    return result == 0 ? "" : " result " + std::to_string(result) + ";";
  });
  std::filesystem::remove_all(dir);
}

}  // namespace
