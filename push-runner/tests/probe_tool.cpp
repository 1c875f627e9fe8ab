// A tool for the hand-over tests: prints its pid, each argument, the variable
// PROBE_VALUE, how many descriptors it holds open on its own executable (a program
// started from the launcher's descriptor should hold none) and which standard streams it
// found closed, one per line, then exits with the status in PROBE_EXIT. The lines go to
// the file named by PROBE_REPORT if set (so that they are seen with stdout closed).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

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

// "none", or the closed ones among 0, 1 and 2, separated by commas.
std::string closed_standard_streams() {
  std::string closed;
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1) continue;
    if (!closed.empty()) closed += ',';
    closed += std::to_string(fd);
  }
  return closed.empty() ? "none" : closed;
}

}  // namespace

int main(int argc, char** argv) {
  // Every fact is taken before the report file is opened, which may take a closed stream.
  std::string report = "pid=" + std::to_string(getpid()) + "\n";
  for (int i = 0; i < argc; ++i) report += "argv[" + std::to_string(i) + "]=" + argv[i] + "\n";
  const char* value = std::getenv("PROBE_VALUE");
  report += "PROBE_VALUE=" + std::string(value ? value : "(unset)") + "\n";
  report += "own_descriptors=" + std::to_string(descriptors_on_own_executable()) + "\n";
  report += "closed_streams=" + closed_standard_streams() + "\n";
  const char* report_path = std::getenv("PROBE_REPORT");
  FILE* sink = report_path ? std::fopen(report_path, "we") : stdout;
  if (sink == nullptr) return 99;
  std::fputs(report.c_str(), sink);
  if (sink != stdout) std::fclose(sink);
  const char* status = std::getenv("PROBE_EXIT");
  return status ? std::atoi(status) : 0;
}
