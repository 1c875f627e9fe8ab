// Private scratch folders under a shared, world-writable temporary directory, whose
// names another user can guess: a folder is made by us with mode 0700, or accepted only
// when it is a real folder (no link) that this user owns.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

namespace qelv::os {

// An expected failure of the file-creation test; its text stays inside the library.
class FileTestError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// TMPDIR when it is set and not empty, else "/tmp".
std::filesystem::path temporary_directory();

// Makes `dir` (mode 0700) or accepts the existing folder as described above. Returns
// true when it made the folder. Throws FileTestError otherwise.
bool make_private_dir(const std::filesystem::path& dir);

// "<what>: <the system's description of errno>".
[[noreturn]] void throw_errno(const std::string& what, int error);

}  // namespace qelv::os
