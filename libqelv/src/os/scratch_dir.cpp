/*
 * Finds the temporary directory and makes or adopts a private folder, turning failed system calls
 * into FileTestError.
 */
#include "os/scratch_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace qelv::os {

void throw_errno(const std::string& what, int error) {
  throw FileTestError(what + ": " + std::strerror(error));
}

std::filesystem::path temporary_directory() {
  const char* dir = std::getenv("TMPDIR");
  if (dir != nullptr && *dir != '\0') return dir;
  return "/tmp";
}

bool make_private_dir(const std::filesystem::path& dir) {
  if (mkdir(dir.c_str(), 0700) == 0) return true;
  // Saved at once, because later library calls may overwrite errno.
  const int error = errno;
  if (error != EEXIST) throw_errno(dir.string(), error);
  struct stat st;
  // lstat examines the entry itself, so a link to a folder fails the S_ISDIR test below, where
  // stat would have followed it.
  if (lstat(dir.c_str(), &st) != 0) throw_errno(dir.string(), errno);
  if (!S_ISDIR(st.st_mode)) throw FileTestError(dir.string() + ": exists and is not a folder");
  if (st.st_uid != geteuid())
    throw FileTestError(dir.string() + ": exists and belongs to another user");
  return false;
}

}  // namespace qelv::os
