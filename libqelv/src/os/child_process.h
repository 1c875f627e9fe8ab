// Starting one short-lived child with posix_spawn and waiting for children: the
// primitives of the process-spawn test.
#pragma once

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qelv::os {

struct Command {
  std::string program;
  bool search_path = false;  // look `program` up through PATH (a name without a slash)
  // Extra variables for the child; each replaces an inherited variable of the same name.
  std::map<std::string, std::string> env;
};

// The configured program, else "/bin/true" when that path exists, else "true" from the
// search path. Asked anew for every child.
Command create_command(const std::optional<std::string>& program);

struct SpawnResult {
  pid_t pid = -1;     // the child, when it started
  std::string error;  // "Failed to spawn process: " and the cause, when it did not
  bool started() const { return pid > 0; }
};

// Starts the command with its standard streams on /dev/null. A program that cannot be
// started (missing, not executable) is reported here, not by the child's exit status.
SpawnResult spawn_process(const Command& command);

// Waits for each child in order; exit statuses and wait errors are ignored.
void wait_for_children(const std::vector<pid_t>& children);

// The environment a child of `command` gets: the inherited one without the names the
// command sets, then the command's own variables.
std::vector<std::string> child_environment(const Command& command);

}  // namespace qelv::os
