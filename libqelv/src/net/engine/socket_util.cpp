/*
 * Wraps the socket calls behind IpAddress and Fd, so that callers need not handle the IPv4 and
 * IPv6 structures themselves. Calls that a probe depends on report failure, while the option
 * setters that return nothing ignore it.
 */
#include "net/engine/socket_util.h"

#include <arpa/inet.h>

#include <cerrno>
#include <cstring>

namespace qelv::net {

// `port` is in host order. The length is that of the family's own structure, not of the whole
// storage.
SocketAddress socket_address(const IpAddress& address, uint16_t port) {
  SocketAddress out;
  if (address.is_v4()) {
    auto* in = reinterpret_cast<sockaddr_in*>(&out.storage);
    in->sin_family = AF_INET;
    in->sin_port = htons(port);
    std::memcpy(&in->sin_addr, address.bytes.data(), 4);
    out.length = sizeof(sockaddr_in);
  } else {
    auto* in = reinterpret_cast<sockaddr_in6*>(&out.storage);
    in->sin6_family = AF_INET6;
    in->sin6_port = htons(port);
    std::memcpy(&in->sin6_addr, address.bytes.data(), 16);
    out.length = sizeof(sockaddr_in6);
  }
  return out;
}

// A family other than IPv4 or IPv6 gives a default IpAddress.
IpAddress address_of(const sockaddr_storage& storage) {
  IpAddress address;
  if (storage.ss_family == AF_INET6) {
    address.family = AF_INET6;
    std::memcpy(address.bytes.data(), &reinterpret_cast<const sockaddr_in6*>(&storage)->sin6_addr,
                16);
  } else if (storage.ss_family == AF_INET) {
    std::memcpy(address.bytes.data(), &reinterpret_cast<const sockaddr_in*>(&storage)->sin_addr, 4);
  }
  return address;
}

uint16_t port_of(const sockaddr_storage& storage) {
  if (storage.ss_family == AF_INET6)
    return ntohs(reinterpret_cast<const sockaddr_in6*>(&storage)->sin6_port);
  return ntohs(reinterpret_cast<const sockaddr_in*>(&storage)->sin_port);
}

// Wall-clock time rather than monotonic, because the kernel's SO_TIMESTAMPNS stamps use it too and
// send and receive times must be comparable.
timespec wall_now() {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return now;
}

// `fd` is replaced only on success; after a failure it keeps what it held.
std::error_code open_socket(int family, int type, int protocol, Fd& fd) {
  const int raw = ::socket(family, type | SOCK_CLOEXEC, protocol);
  if (raw < 0) return {errno, std::system_category()};
  fd = Fd(raw);
  return {};
}

std::error_code route_source(const IpAddress& target, IpAddress& source) {
  Fd probe;
  if (auto e = open_socket(target.is_v4() ? AF_INET : AF_INET6, SOCK_DGRAM, 0, probe)) return e;
  const auto to = socket_address(target, 33434);
  // Connecting a datagram socket sends no packet: the kernel only picks a route and binds the
  // local address, which getsockname then reads. With no route to the target, the error comes from
  // here.
  if (connect(probe.get(), to.get(), to.size()) != 0) return {errno, std::system_category()};
  sockaddr_storage local{};
  socklen_t size = sizeof local;
  if (getsockname(probe.get(), reinterpret_cast<sockaddr*>(&local), &size) != 0)
    return {errno, std::system_category()};
  source = address_of(local);
  return {};
}

// If the option is refused, receive_time() falls back to the clock.
void enable_timestamps(int fd) {
  const int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
}

void set_receive_buffer(int fd, int bytes) {
  // The forced variant needs CAP_NET_ADMIN; the plain one is silently capped at the system's
  // maximum.
  if (setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes) != 0)
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
}

// Has the kernel queue the ICMP errors that read_error_queue() picks up; `v6` must match the
// family of the socket.
void enable_error_queue(int fd, bool v6) {
  const int on = 1;
  if (v6)
    setsockopt(fd, SOL_IPV6, IPV6_RECVERR, &on, sizeof on);
  else
    setsockopt(fd, SOL_IP, IP_RECVERR, &on, sizeof on);
}

void set_reuse_address(int fd) {
  const int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
}

void set_linger_reset(int fd) {
  // Lingering on with a timeout of zero makes close() drop the connection at once.
  const linger reset{1, 0};
  setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
}

bool set_ttl(int fd, bool v6, uint8_t ttl) {
  // The option is passed as an int, so the 8-bit value is widened first.
  const int value = ttl;
  if (v6) return setsockopt(fd, SOL_IPV6, IPV6_UNICAST_HOPS, &value, sizeof value) == 0;
  return setsockopt(fd, SOL_IP, IP_TTL, &value, sizeof value) == 0;
}

bool bind_port(int fd, bool v6, uint16_t port) {
  IpAddress any;
  any.family = v6 ? AF_INET6 : AF_INET;
  const auto at = socket_address(any, port);
  return bind(fd, at.get(), at.size()) == 0;
}

// 0 stands for a failed lookup as well as for a socket that has no port yet.
uint16_t bound_port(int fd) {
  sockaddr_storage local{};
  socklen_t size = sizeof local;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size) != 0) return 0;
  return port_of(local);
}

}  // namespace qelv::net
