// Test helpers: a pipe whose ends close themselves, and a thread that feeds bytes into it.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

namespace velmora::host::testing {

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(other.release()) {}
  Fd& operator=(Fd&& other) noexcept {
    reset(other.release());
    return *this;
  }
  ~Fd() { reset(); }
  int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

struct Pipe {
  Fd read_end;
  Fd write_end;

  Pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe2");
    read_end.reset(fds[0]);
    write_end.reset(fds[1]);
  }
};

// Writes `bytes` to `fd` in pieces of `chunk` bytes (all at once for 0), pausing between
// pieces when asked, and then closes `fd`.
inline std::thread Feed(Fd fd, std::string bytes, std::size_t chunk = 0,
                        std::chrono::microseconds pause = {}) {
  return std::thread([fd = std::move(fd), bytes = std::move(bytes), chunk, pause] {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const std::size_t want =
          chunk == 0 ? bytes.size() - done : std::min(chunk, bytes.size() - done);
      const ssize_t n = ::write(fd.get(), bytes.data() + done, want);
      if (n <= 0) return;
      done += static_cast<std::size_t>(n);
      if (pause.count() > 0) std::this_thread::sleep_for(pause);
    }
  });
}

}  // namespace velmora::host::testing
