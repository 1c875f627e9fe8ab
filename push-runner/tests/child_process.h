// Runs a program to its end for a test, with its output captured.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace push_runner::testing {

struct ChildResult {
  pid_t pid = -1;
  int exit_status = -1;  // -1 when it did not exit normally
  std::string out;
  std::string err;
};

// argv[0] is passed as given; extra_environment ("NAME=value") is added to ours.
// closed_stream (0, 1 or 2) is closed in the child; its output, if 1 or 2, is then empty.
ChildResult run_child(const std::string& program, const std::vector<std::string>& argv,
                      const std::vector<std::string>& extra_environment = {},
                      int closed_stream = -1);

}  // namespace push_runner::testing
