// Runs a program to completion and captures its standard output whole. The child gets
// default signal handling and an empty signal mask, whatever this process ignores.
#pragma once

#include <string>
#include <vector>

#include "result.h"

namespace sampler {

struct CommandOptions {
  bool search_path = false;     // look the program up in PATH, else it is a path
  bool stdin_null = false;      // standard input from /dev/null, else inherited
  bool discard_stderr = false;  // standard error to /dev/null, else inherited
};

struct CommandFailure {
  std::string step;  // "start", "read" or "wait"
  int error_number;
};

// The exit status is not examined: whatever the program wrote is returned.
Result<std::string, CommandFailure> run_command(const std::string& program,
                                                const std::vector<std::string>& arguments,
                                                const CommandOptions& options);

}  // namespace sampler
