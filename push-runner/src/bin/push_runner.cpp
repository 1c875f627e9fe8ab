#include "bin/push_runner.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "bin/argument_whitelist.h"
#include "bin/seccode.h"

#ifndef VELMORA_TEAM_ID
#error "VELMORA_TEAM_ID must name the maker's code-signing team"
#endif

namespace push_runner {
namespace {

constexpr std::string_view kTeamIdentifier = VELMORA_TEAM_ID;
static_assert(kTeamIdentifier.size() == 10);

// One write per message, so that concurrent writers cannot split it.
void say(std::string_view message) {
  std::string line = "push-runner: ";
  line += message;
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

std::optional<std::string> canonical_path(const std::string& path) {
  if (path.find('\0') != std::string::npos) return std::nullopt;
  std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr), std::free);
  if (!resolved) return std::nullopt;
  return std::string(resolved.get());
}

// Above the standard streams: were the launcher started with one of them closed, the
// tool's descriptor would otherwise take its number, and a script, which keeps it, would
// get its own file as that stream instead of finding it closed.
int open_above_standard_streams(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0 || fd > STDERR_FILENO) return fd;
  const int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  close(fd);
  return moved;
}

// The tool is opened once: the signature check reads its bytes through this descriptor
// and the hand-over starts this descriptor, so a file put at the path in between is
// neither checked nor run. Opened without blocking, so that a FIFO there is refused
// (the check takes only files and directories) rather than waited on.
class ToolFile {
 public:
  explicit ToolFile(const std::string& path) : fd_(open_above_standard_streams(path)) {}
  ~ToolFile() {
    if (fd_ >= 0) close(fd_);
  }
  ToolFile(const ToolFile&) = delete;
  ToolFile& operator=(const ToolFile&) = delete;
  int fd() const { return fd_; }

  // A script's interpreter is given "/dev/fd/N" as the script to read, and opening that
  // reaches this open file itself, not the path; so a script keeps the descriptor across
  // the hand-over. A program is started from the descriptor by the kernel alone and gets
  // no descriptor it did not have. False, with errno set, if a script's cannot be kept.
  bool ready_to_start() const {
    char magic[2];
    if (pread(fd_, magic, sizeof magic, 0) != 2 || magic[0] != '#' || magic[1] != '!') return true;
    return fcntl(fd_, F_SETFD, 0) == 0;
  }

 private:
  int fd_;
};

}  // namespace

std::string signature_check_path(std::string_view resolved_path) {
  const size_t bundle = resolved_path.find(".app/");
  if (bundle == std::string_view::npos) return std::string(resolved_path);
  return std::string(resolved_path.substr(0, bundle + 4));
}

ToolArgv::ToolArgv(std::vector<std::string> elements) : elements_(std::move(elements)) {
  for (std::string& element : elements_) pointers_.push_back(element.data());
  pointers_.push_back(nullptr);
}

std::optional<ToolArgv> ToolArgv::build(std::vector<std::string> elements) {
  for (const std::string& element : elements) {
    if (element.find('\0') != std::string::npos) return std::nullopt;
  }
  return ToolArgv(std::move(elements));
}

int run_push_runner(const std::vector<std::string>& command_line) {
  if (command_line.size() < 3) {
    say("usage: push-runner <cli-path> <collector-push args...>");
    return 2;
  }
  for (size_t i = 2; i < command_line.size(); ++i) {
    if (!is_accepted_argument(command_line[i])) {
      say("rejected argument '" + command_line[i] + "'");
      return 2;
    }
  }

  const std::string& cli_path = command_line[1];
  const std::optional<std::string> resolved = canonical_path(cli_path);
  const std::string checked = resolved ? signature_check_path(*resolved) : cli_path;
  std::optional<ToolFile> tool;
  if (resolved) tool.emplace(*resolved);
  // The tool's path inside the bundle that is checked, empty when it is checked itself.
  const std::string path_in_code =
      resolved && checked.size() < resolved->size() ? resolved->substr(checked.size() + 1) : "";
  if (!tool || tool->fd() < 0 ||
      !verify_static_path(checked, team_pin_requirement(kTeamIdentifier),
                          OpenedFile{tool->fd(), path_in_code})) {
    say("signature verification failed for '" + checked + "'");
    return 1;
  }

  std::optional<ToolArgv> argv =
      ToolArgv::build(std::vector<std::string>(command_line.begin() + 1, command_line.end()));
  if (!argv) {
    say("argv element unexpectedly contained a NUL byte");
    return 1;
  }
  if (tool->ready_to_start()) fexecve(tool->fd(), argv->data(), environ);
  const int error = errno;
  // The message keeps the wording callers already match on.
  say("execv failed: " + std::string(std::strerror(error)) + " (os error " + std::to_string(error) +
      ")");
  return 1;
}

}  // namespace push_runner
