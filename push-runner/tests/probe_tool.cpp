// A tool for the hand-over tests: prints its pid, each argument and the variable
// PROBE_VALUE, one per line, then exits with the status in PROBE_EXIT.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  std::printf("pid=%d\n", static_cast<int>(getpid()));
  for (int i = 0; i < argc; ++i) std::printf("argv[%d]=%s\n", i, argv[i]);
  const char* value = std::getenv("PROBE_VALUE");
  std::printf("PROBE_VALUE=%s\n", value ? value : "(unset)");
  const char* status = std::getenv("PROBE_EXIT");
  return status ? std::atoi(status) : 0;
}
