#include "host_peer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <system_error>

#include "date_time.h"
#include "utc_clock.h"

extern char** environ;

namespace velmora::host::testing {
namespace {

[[noreturn]] void ThrowErrno(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

void MakePipe(int fds[2]) {
  if (::pipe2(fds, O_CLOEXEC) != 0) ThrowErrno("pipe2");
}

// A test may write to a host that has already ended: the write must fail with EPIPE
// rather than kill the test process. The host itself starts with the default action.
[[maybe_unused]] const bool kBrokenPipeIgnored = [] {
  ::signal(SIGPIPE, SIG_IGN);
  return true;
}();

}  // namespace

std::string LengthPrefix(int32_t length) {
  std::string prefix(4, '\0');
  std::memcpy(prefix.data(), &length, 4);
  return prefix;
}

std::string Frame(std::string_view text) {
  return LengthPrefix(static_cast<int32_t>(text.size())) + std::string(text);
}

FrameChannel::FrameChannel(int to_host, int from_host) : to_host_(to_host), from_host_(from_host) {}

FrameChannel::~FrameChannel() {
  CloseInput();
  if (from_host_ >= 0) ::close(from_host_);
}

void FrameChannel::SendRaw(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(to_host_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowErrno("write to host");
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

bool FrameChannel::SendUnlessClosed(std::string_view text) {
  try {
    Send(text);
    return true;
  } catch (const std::system_error& e) {
    if (e.code() == std::errc::broken_pipe) return false;
    throw;
  }
}

void FrameChannel::CloseInput() {
  if (to_host_ >= 0) ::close(to_host_);
  to_host_ = -1;
}

bool FrameChannel::ReadFully(char* buffer, std::size_t count,
                             std::chrono::steady_clock::time_point deadline) {
  std::size_t done = 0;
  while (done < count) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{from_host_, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) ThrowErrno("poll");
    if (ready == 0) return false;
    const ssize_t n = ::read(from_host_, buffer + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ThrowErrno("read from host");
    if (n == 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::optional<std::string> FrameChannel::Receive(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  int32_t length = 0;
  if (!ReadFully(reinterpret_cast<char*>(&length), 4, deadline)) return std::nullopt;
  if (length < 0) throw std::runtime_error("negative frame length from host");
  std::string payload(static_cast<std::size_t>(length), '\0');
  if (!ReadFully(payload.data(), payload.size(), deadline)) {
    throw std::runtime_error("host sent a torn frame");
  }
  return payload;
}

bool FrameChannel::OutputEnds(std::chrono::milliseconds timeout) {
  pollfd p{from_host_, POLLIN, 0};
  if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return false;
  char byte;
  return ::read(from_host_, &byte, 1) == 0;
}

HostProcess::HostProcess(const std::string& program, const Env& env) {
  std::map<std::string, std::string> vars;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const auto eq = entry.find('=');
    if (eq != std::string::npos) vars[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const auto& [name, value] : env) {
    if (value) {
      vars[name] = *value;
    } else {
      vars.erase(name);
    }
  }
  std::vector<std::string> entries;
  for (const auto& [name, value] : vars) entries.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (std::string& entry : entries) envp.push_back(entry.data());
  envp.push_back(nullptr);

  int in[2], out[2], err[2];
  MakePipe(in);
  MakePipe(out);
  MakePipe(err);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  // An ignored signal stays ignored across exec; the host gets SIGPIPE's default back.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  std::string path = program;
  char* argv[] = {path.data(), nullptr};
  const int rc = posix_spawn(&pid_, path.c_str(), &actions, &attributes, argv, envp.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  if (rc != 0) {
    ::close(in[1]);
    ::close(out[0]);
    ::close(err[0]);
    throw std::system_error(rc, std::generic_category(), "posix_spawn " + program);
  }
  stderr_fd_ = err[0];
  channel_ = new FrameChannel(in[1], out[0]);
}

HostProcess::~HostProcess() {
  delete channel_;  // closes the host's input, so it ends on its own
  channel_ = nullptr;
  if (!status_) {
    Wait();
  }
  if (stderr_fd_ >= 0) ::close(stderr_fd_);
}

int HostProcess::Wait() {
  if (status_) return *status_;
  if (channel_) channel_->CloseInput();
  int raw = 0;
  while (::waitpid(pid_, &raw, 0) < 0) {
    if (errno != EINTR) ThrowErrno("waitpid");
  }
  status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  return *status_;
}

std::string HostProcess::Stderr() {
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(stderr_fd_, buffer, sizeof buffer)) > 0) text.append(buffer, n);
  return text;
}

long HostProcess::ResidentKiB() const {
  std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  throw std::runtime_error("no VmRSS for the host");
}

void WriteStatusFile(const std::string& path, bool active,
                     const std::optional<std::string>& diagnostic_until) {
  std::string json = std::string(R"({"active":)") + (active ? "true" : "false") +
                     R"(,"updatedAt":")" + spool::FormatReceivedAt(spool::SystemUtcNow()) + "\"";
  if (diagnostic_until) json += R"(,"diagnosticUntil":")" + *diagnostic_until + "\"";
  json += "}";
  const std::string temporary = path + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << json;
    if (!out) throw std::runtime_error("cannot write " + temporary);
  }
  std::filesystem::rename(temporary, path);
}

}  // namespace velmora::host::testing
