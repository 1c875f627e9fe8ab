#include "wire/framing.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include "text/utf8.h"

namespace velmora::host {
namespace {

[[noreturn]] void ThrowErrno(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

// A descriptor the browser handed over in non-blocking mode would report EAGAIN; wait for
// it instead of treating that as a failure.
void WaitFor(int fd, short events) {
  pollfd p{fd, events, 0};
  while (poll(&p, 1, -1) < 0) {
    if (errno != EINTR) ThrowErrno("poll");
  }
}

void WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        WaitFor(fd, POLLOUT);
        continue;
      }
      ThrowErrno("write");
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

}  // namespace

bool Framing::ReadExactly(int fd, void* buffer, std::size_t count) {
  auto* p = static_cast<char*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = ::read(fd, p + done, count - done);
    if (n == 0) return false;
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        WaitFor(fd, POLLIN);
        continue;
      }
      ThrowErrno("read");
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::optional<std::string> Framing::ReadMessage(int fd, int32_t max_length) {
  unsigned char prefix[4] = {0, 0, 0, 0};
  if (!ReadExactly(fd, prefix, sizeof prefix)) return std::nullopt;
  int32_t length;
  std::memcpy(&length, prefix, sizeof length);  // native byte order
  if (length <= 0 || length > max_length) return std::nullopt;
  std::string payload(static_cast<std::size_t>(length), '\0');
  if (!ReadExactly(fd, payload.data(), payload.size())) return std::nullopt;
  if (IsValidUtf8(payload)) return payload;
  return DecodeUtf8Lossy(payload);
}

void Framing::WriteMessage(int fd, std::string_view text) {
  std::string repaired;
  if (!IsValidUtf8(text)) {
    repaired = DecodeUtf8Lossy(text);
    text = repaired;
  }
  if (text.size() > static_cast<std::size_t>(INT32_MAX)) {
    throw std::length_error("frame payload too long for its length prefix");
  }
  const auto length = static_cast<int32_t>(text.size());
  char prefix[4];
  std::memcpy(prefix, &length, sizeof prefix);
  WriteAll(fd, prefix, sizeof prefix);
  WriteAll(fd, text.data(), text.size());
}

void Framing::IgnoreBrokenPipe() { ::signal(SIGPIPE, SIG_IGN); }

}  // namespace velmora::host
