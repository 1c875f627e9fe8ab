// Reading the probe sockets: one message with its sender and control data, the receive
// time the kernel stamped on it, and an ICMP error a probe left on its socket's queue.
#pragma once

#include <sys/socket.h>
#include <time.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "run/ip_address.h"

namespace qelv::net {

inline constexpr std::size_t kBufferSize = 2048;

// The receive time a socket attached to `message`, else the wall clock now.
timespec receive_time(const msghdr& message);

// One message read off a socket (its data, sender and control messages), or none.
struct Received {
  std::array<uint8_t, kBufferSize> data;
  std::size_t size = 0;
  sockaddr_storage from{};
  alignas(cmsghdr) std::array<char, 512> control;
  msghdr message{};
  iovec io{};

  bool read(int fd, int flags) {
    io = {data.data(), data.size()};
    message = {};
    from = {};
    message.msg_name = &from;
    message.msg_namelen = sizeof from;
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    message.msg_control = control.data();
    message.msg_controllen = control.size();
    const ssize_t n = recvmsg(fd, &message, flags | MSG_DONTWAIT);
    if (n < 0) return false;
    size = static_cast<std::size_t>(n);
    return true;
  }
};

// One message of a socket's error queue: the ICMP error a probe of this socket caused,
// with the offender's address and the probe's own payload.
struct QueuedError {
  IpAddress offender;
  timespec received{};
  sockaddr_storage original{};  // where the probe went
  std::vector<uint8_t> data;    // the probe's payload as sent
  bool final_answer = false;    // the target said the port is closed
  bool icmp = false;            // false: a message of the queue that no ICMP error caused
};

// Reads one message of the error queue of `fd`, or none.
std::optional<QueuedError> read_error_queue(int fd, bool v6);

}  // namespace qelv::net
