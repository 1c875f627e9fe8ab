#include "command_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace sampler {
namespace {

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

}  // namespace

Result<std::string, CommandFailure> run_command(const std::string& program,
                                                const std::vector<std::string>& arguments,
                                                const CommandOptions& options) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return CommandFailure{"start", errno};
  Fd read_end(fds[0]);
  Fd write_end(fds[1]);

  SpawnSetup setup;
  posix_spawn_file_actions_adddup2(&setup.actions, write_end.get(), STDOUT_FILENO);
  if (options.stdin_null)
    posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (options.discard_stderr)
    posix_spawn_file_actions_addopen(&setup.actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  // This process ignores SIGPIPE; ignored signals would otherwise stay ignored in the child.
  sigset_t defaults, empty;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigemptyset(&empty);
  posix_spawnattr_setsigdefault(&setup.attributes, &defaults);
  posix_spawnattr_setsigmask(&setup.attributes, &empty);
  posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  pid_t pid = 0;
  const int rc = options.search_path ? posix_spawnp(&pid, program.c_str(), &setup.actions,
                                                    &setup.attributes, argv.data(), environ)
                                     : posix_spawn(&pid, program.c_str(), &setup.actions,
                                                   &setup.attributes, argv.data(), environ);
  if (rc != 0) return CommandFailure{"start", rc};
  write_end.reset();

  std::string output;
  int read_error = 0;
  char buffer[16384];
  for (;;) {
    const ssize_t n = read(read_end.get(), buffer, sizeof buffer);
    if (n > 0) {
      output.append(buffer, static_cast<size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      read_error = errno;
      break;
    }
  }
  read_end.reset();  // a child still writing gets EPIPE rather than blocking us

  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return CommandFailure{"wait", errno};
  }
  if (read_error != 0) return CommandFailure{"read", read_error};
  return output;
}

}  // namespace sampler
