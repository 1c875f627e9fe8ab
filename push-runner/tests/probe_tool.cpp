// A tool for the hand-over tests: prints its pid, each argument, the variable
// PROBE_VALUE and how many descriptors it holds open on its own executable (a program
// started from the launcher's descriptor should hold none), one per line, then exits
// with the status in PROBE_EXIT.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

int descriptors_on_own_executable() {
  struct stat self {};
  if (stat("/proc/self/exe", &self) != 0) return -1;
  DIR* fds = opendir("/proc/self/fd");
  if (fds == nullptr) return -1;
  int count = 0;
  while (const dirent* entry = readdir(fds)) {
    struct stat st {};
    if (fstatat(dirfd(fds), entry->d_name, &st, 0) == 0 && st.st_dev == self.st_dev &&
        st.st_ino == self.st_ino) {
      ++count;
    }
  }
  closedir(fds);
  return count;
}

}  // namespace

int main(int argc, char** argv) {
  std::printf("pid=%d\n", static_cast<int>(getpid()));
  for (int i = 0; i < argc; ++i) std::printf("argv[%d]=%s\n", i, argv[i]);
  const char* value = std::getenv("PROBE_VALUE");
  std::printf("PROBE_VALUE=%s\n", value ? value : "(unset)");
  std::printf("own_descriptors=%d\n", descriptors_on_own_executable());
  const char* status = std::getenv("PROBE_EXIT");
  return status ? std::atoi(status) : 0;
}
