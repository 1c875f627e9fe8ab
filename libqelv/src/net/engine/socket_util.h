// Thin helpers over the socket calls the channels make: socket addresses from and to
// IpAddress, and the per-socket options a probe needs. Sockets are owned by Fd.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <system_error>
#include <utility>

#include "platform/owned_fd.h"
#include "run/ip_address.h"

namespace qelv::net {

struct SocketAddress {
  sockaddr_storage storage{};
  socklen_t length = 0;
  const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&storage); }
  socklen_t size() const { return length; }
};

SocketAddress socket_address(const IpAddress& address, uint16_t port);
IpAddress address_of(const sockaddr_storage& storage);
uint16_t port_of(const sockaddr_storage& storage);

timespec wall_now();

// Opens a close-on-exec socket into `fd`; the error names why not (EPERM, EACCES...).
std::error_code open_socket(int family, int type, int protocol, Fd& fd);
// The local address the kernel would send from towards `target`.
std::error_code route_source(const IpAddress& target, IpAddress& source);

void enable_timestamps(int fd);
// A receive buffer of `bytes`, past the system's limit where the process may (root).
void set_receive_buffer(int fd, int bytes);
void enable_error_queue(int fd, bool v6);
void set_reuse_address(int fd);
// Closing sends a reset, so no TIME_WAIT keeps the probe's ports.
void set_linger_reset(int fd);
bool set_ttl(int fd, bool v6, uint8_t ttl);
bool bind_port(int fd, bool v6, uint16_t port);
uint16_t bound_port(int fd);

}  // namespace qelv::net
