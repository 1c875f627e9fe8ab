// Files and signatures for the launcher's tests: a temporary directory, and signing
// with tools/sign-tool under the throwaway certificates that make-test-pki.sh made
// before the tests ran (the CTest fixture push_runner_pki).
#pragma once

#include <string>
#include <string_view>

namespace push_runner::testing {

// The team the build pins; the "team" certificates name it.
std::string_view test_team();

// Path of a file of the test certificates: "anchor.pem", "team.key", ...
std::string pki_file(std::string_view name);

// Signs a file or bundle with the certificate NAME.pem and key NAME.key; a chain file,
// when given, travels inside the signature. Fails the test when signing fails.
void sign(const std::string& path, std::string_view signer, std::string_view chain = {});

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  // Canonical (no symbolic links), so tests can compare with resolved paths.
  const std::string& path() const { return path_; }
  std::string operator/(std::string_view relative) const;

 private:
  std::string path_;
};

// A file held open for reading, as the launcher holds the tool it checks; -1 when it
// cannot be opened. Closed when destroyed.
class OpenForReading {
 public:
  explicit OpenForReading(const std::string& path);
  ~OpenForReading();
  OpenForReading(const OpenForReading&) = delete;
  OpenForReading& operator=(const OpenForReading&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Writes a file, making its parent directories.
void write_file(const std::string& path, std::string_view content, unsigned mode = 0644);
void copy_file(const std::string& from, const std::string& to, unsigned mode);
// The whole of a file; empty when it cannot be read.
std::string read_file(const std::string& path);

}  // namespace push_runner::testing
