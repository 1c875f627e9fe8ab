/*
 * Starts children through posix_spawn and reaps them later. A Command, as create_command fills it,
 * says which program to run; spawn_process gives it the environment from child_environment and the
 * signal mask and /dev/null streams from a SpawnSetup. Failures come back as text in the
 * SpawnResult, and wait_for_children takes the pids of children that did start.
 */
#include "os/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <string_view>

extern char** environ;

namespace qelv::os {
namespace {

constexpr const char* kDefaultProgram = "/bin/true";

// RAII for the posix_spawn attribute and file-action objects.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  // The first failing step's code. The posix_spawn family returns its error rather than setting
  // errno, so the code is kept here for spawn_failure.
  int error = 0;

  SpawnSetup() {
    error = posix_spawn_file_actions_init(&actions);
    if (error != 0) return;
    if ((error = posix_spawnattr_init(&attr)) != 0) {
      // The destructor skips both objects while `ready` is false, so the one already initialised
      // is released here.
      posix_spawn_file_actions_destroy(&actions);
      return;
    }
    // Both objects exist from here on; set before the remaining steps so that an early return
    // below still has them destroyed.
    ready = true;
    // The child starts with no blocked signals, whatever the host program blocks.
    sigset_t none;
    sigemptyset(&none);
    if ((error = posix_spawnattr_setsigmask(&attr, &none)) != 0) return;
    if ((error = posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK)) != 0) return;
    if ((error = posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0)) != 0)
      return;
    if ((error = posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0)) != 0)
      return;
    error = posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  ~SpawnSetup() {
    if (!ready) return;
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

 private:
  bool ready = false;
};

SpawnResult spawn_failure(int error) {
  return {-1, std::string("Failed to spawn process: ") + std::strerror(error)};
}

}  // namespace

Command create_command(const std::optional<std::string>& program) {
  Command command;
  if (program) {
    command.program = *program;
    command.search_path = program->find('/') == std::string::npos;
    return command;
  }
  struct stat st;
  if (stat(kDefaultProgram, &st) == 0) {
    command.program = kDefaultProgram;
  } else {
    command.program = "true";
    command.search_path = true;
  }
  return command;
}

std::vector<std::string> child_environment(const Command& command) {
  std::vector<std::string> env;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    const std::string_view entry(*e);
    // For "PATH=/bin" the name is "PATH"; an entry without '=' counts as a name in full.
    const std::string name(entry.substr(0, entry.find('=')));
    if (!command.env.contains(name)) env.emplace_back(entry);
  }
  for (const auto& [name, value] : command.env) env.push_back(name + "=" + value);
  return env;
}

SpawnResult spawn_process(const Command& command) {
  SpawnSetup setup;
  if (setup.error != 0) return spawn_failure(setup.error);

  std::vector<std::string> env = child_environment(command);
  std::vector<char*> envp;
  envp.reserve(env.size() + 1);
  // These pointers lead into the strings of `env`, which must stay unchanged until the spawn call
  // returns.
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string program = command.program;
  char* argv[] = {program.data(), nullptr};

  pid_t pid = -1;
  const int error =
      command.search_path
          ? posix_spawnp(&pid, program.c_str(), &setup.actions, &setup.attr, argv, envp.data())
          : posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attr, argv, envp.data());
  if (error != 0) return spawn_failure(error);
  return {pid, {}};
}

void wait_for_children(const std::vector<pid_t>& children) {
  for (pid_t pid : children) {
    int status;
    // Only an interrupting signal repeats the wait; another error, such as ECHILD, moves on to the
    // next child.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
}

}  // namespace qelv::os
