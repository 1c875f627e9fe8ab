// Native-messaging frames on raw file descriptors: a 4-byte signed length in native byte
// order (little-endian here), then that many bytes of UTF-8 text.
//
// Reads take exactly what a frame holds and never read ahead. Writes go straight to the
// descriptor, looping over short writes and interrupted calls, so there is nothing to flush.
// Errors other than end of input throw std::system_error; the program ignores SIGPIPE (see
// IgnoreBrokenPipe) so that writing to a closed pipe is such an error, not a killed process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::host {

class Framing {
 public:
  // The largest inbound payload the host accepts.
  static constexpr int32_t kMaxMessageLength = 1 << 20;

  Framing() = delete;

  // Fills `buffer[0..count)` from `fd`. True once all bytes are in (at once for 0, with no
  // read); false when the input ends first (bytes read until then stay in the buffer).
  static bool ReadExactly(int fd, void* buffer, std::size_t count);

  // One frame's payload as UTF-8 text, ill-formed bytes replaced by U+FFFD; nothing at end
  // of input (before or inside the frame) or for a length outside 1..max_length, whose
  // payload is then left unread.
  static std::optional<std::string> ReadMessage(int fd, int32_t max_length = kMaxMessageLength);

  // Writes one frame carrying `text` (ill-formed UTF-8 in it is sent as U+FFFD). Callers
  // serialise writers themselves: the prefix and the payload are separate writes.
  static void WriteMessage(int fd, std::string_view text);

  // Makes a write to a closed pipe fail with EPIPE instead of ending the process.
  static void IgnoreBrokenPipe();
};

}  // namespace velmora::host
