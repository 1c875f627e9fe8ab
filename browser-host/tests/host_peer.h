// The extension's side of a running host, for tests and benchmarks: frames sent into the
// host's input and frames read back from its output, either with the built program started
// as a child process or with any pair of descriptors (an in-process host on a thread).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora::host::testing {

// The 4-byte native-order length prefix and the payload, as the extension sends a frame.
std::string Frame(std::string_view text);
std::string LengthPrefix(int32_t length);

class FrameChannel {
 public:
  // Takes ownership of both descriptors.
  FrameChannel(int to_host, int from_host);
  ~FrameChannel();
  FrameChannel(const FrameChannel&) = delete;
  FrameChannel& operator=(const FrameChannel&) = delete;

  void Send(std::string_view text) { SendRaw(Frame(text)); }
  // Throws std::system_error, with EPIPE when the host has closed its input.
  void SendRaw(std::string_view bytes);
  // For a host that may already have ended: false when its input is closed.
  bool SendUnlessClosed(std::string_view text);
  // Ends the host's input.
  void CloseInput();

  // The next frame's payload, or nothing when none is complete within `timeout` or the
  // host's output ended first.
  std::optional<std::string> Receive(std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // True when the host closes its output, with no further bytes, within `timeout`.
  bool OutputEnds(std::chrono::milliseconds timeout = std::chrono::seconds(20));

 private:
  bool ReadFully(char* buffer, std::size_t count, std::chrono::steady_clock::time_point deadline);

  int to_host_;
  int from_host_;
};

// The built host program with pipes on its standard input and output and its standard
// error kept for inspection. `env` overrides or adds variables of this process's
// environment; a value of nothing removes the variable.
class HostProcess {
 public:
  using Env = std::vector<std::pair<std::string, std::optional<std::string>>>;
  HostProcess(const std::string& program, const Env& env);
  ~HostProcess();
  HostProcess(const HostProcess&) = delete;
  HostProcess& operator=(const HostProcess&) = delete;

  FrameChannel& channel() { return *channel_; }
  pid_t pid() const { return pid_; }

  // Waits for the host to end; its exit status, or 128 + the signal that killed it.
  int Wait();
  // All the host wrote to standard error; call after Wait.
  std::string Stderr();
  // Resident memory of the running host, in KiB.
  long ResidentKiB() const;

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
  int stderr_fd_ = -1;
  FrameChannel* channel_ = nullptr;
};

// Writes the collection-status file at `path` (atomically, through a rename) with
// "updatedAt" set to now, so that it counts as fresh.
void WriteStatusFile(const std::string& path, bool active,
                     const std::optional<std::string>& diagnostic_until = std::nullopt);

}  // namespace velmora::host::testing
