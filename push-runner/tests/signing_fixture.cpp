#include "tests/signing_fixture.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/child_process.h"

namespace fs = std::filesystem;

namespace push_runner::testing {

std::string_view test_team() { return PUSH_RUNNER_TEAM_ID; }

std::string pki_file(std::string_view name) {
  return std::string(PUSH_RUNNER_TEST_PKI) + "/" + std::string(name);
}

void sign(const std::string& path, std::string_view signer, std::string_view chain) {
  std::vector<std::string> argv = {PUSH_RUNNER_SIGN_TOOL, "--key",
                                   pki_file(std::string(signer) + ".key"), "--cert",
                                   pki_file(std::string(signer) + ".pem")};
  if (!chain.empty()) {
    argv.push_back("--chain");
    argv.push_back(pki_file(chain));
  }
  argv.push_back(path);
  const ChildResult signed_ = run_child(PUSH_RUNNER_SIGN_TOOL, argv);
  ASSERT_EQ(signed_.exit_status, 0) << signed_.err;
}

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/push-runner-test.XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = fs::canonical(pattern).string();
}

TempDir::~TempDir() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

std::string TempDir::operator/(std::string_view relative) const {
  return path_ + "/" + std::string(relative);
}

OpenForReading::OpenForReading(const std::string& path)
    : fd_(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)) {}

OpenForReading::~OpenForReading() {
  if (fd_ >= 0) close(fd_);
}

void write_file(const std::string& path, std::string_view content, unsigned mode) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(content.data(), content.size());
  ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
}

void copy_file(const std::string& from, const std::string& to, unsigned mode) {
  fs::create_directories(fs::path(to).parent_path());
  fs::copy_file(from, to, fs::copy_options::overwrite_existing);
  ASSERT_EQ(chmod(to.c_str(), mode), 0) << to;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace push_runner::testing
