#include "net/engine/channel.h"

#include <arpa/inet.h>
#include <linux/errqueue.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <map>

#include "net/engine/socket_util.h"

namespace qelv::net {

timespec receive_time(const msghdr& message) {
  for (const cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr;
       c = CMSG_NXTHDR(const_cast<msghdr*>(&message), const_cast<cmsghdr*>(c))) {
    if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
      timespec at;
      std::memcpy(&at, CMSG_DATA(c), sizeof at);
      return at;
    }
  }
  return wall_now();
}

namespace {

constexpr std::size_t kBufferSize = 2048;
constexpr int kRawReceiveBuffer = 4 << 20;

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

// Privileged: probes go out on raw sockets of their protocol; every ICMP message of the
// host arrives on a raw ICMP socket (and every TCP segment on a raw TCP socket), and the
// tracer picks its own by the fields the reply quotes.
class RawChannel : public Channel {
 public:
  explicit RawChannel(const TracerSettings& s) : s_(s), v6_(!s.target.is_v4()) {}

  std::error_code open() override {
    if (auto e = route_source(s_.target, source_)) return e;
    const int icmp_protocol = v6_ ? int{IPPROTO_ICMPV6} : int{IPPROTO_ICMP};
    if (auto e = open_socket(family(), SOCK_RAW, icmp_protocol, icmp_)) return e;
    enable_timestamps(icmp_.get());
    // The socket queues every ICMP message of the host, other tracers' replies included,
    // while the tracer waits between rounds or for the processor.
    set_receive_buffer(icmp_.get(), kRawReceiveBuffer);
    if (s_.protocol == Protocol::udp) {
      if (auto e = open_socket(family(), SOCK_RAW, IPPROTO_UDP, send_)) return e;
      shutdown(send_.get(), SHUT_RD);
    } else if (s_.protocol == Protocol::tcp) {
      if (auto e = open_socket(family(), SOCK_RAW, IPPROTO_TCP, send_)) return e;
      enable_timestamps(send_.get());
      set_receive_buffer(send_.get(), kRawReceiveBuffer);
    }
    return {};
  }

  const IpAddress& source() const override { return source_; }

  bool send(ProbeWire& wire) override {
    std::vector<uint8_t> bytes;
    int fd = icmp_.get();
    const ProbeFields& f = wire.fields;
    switch (s_.protocol) {
      case Protocol::icmp:
        bytes = icmp_echo(v6_, f.icmp_id, f.icmp_sequence, wire.payload_size, s_.payload_pattern);
        break;
      case Protocol::udp:
        bytes = udp_probe(source_, s_.target, f.source_port, f.destination_port, wire.identity,
                          wire.sequence, f.udp_checksum, wire.payload_size, s_.payload_pattern);
        fd = send_.get();
        break;
      case Protocol::tcp:
        bytes = tcp_syn(source_, s_.target, f.source_port, f.destination_port, f.tcp_sequence,
                        wire.payload_size, s_.payload_pattern);
        fd = send_.get();
        break;
    }
    if (!set_ttl(fd, v6_, wire.ttl)) return false;
    const auto to = socket_address(s_.target, 0);
    wire.sent = wall_now();
    return sendto(fd, bytes.data(), bytes.size(), 0, to.get(), to.size()) ==
           static_cast<ssize_t>(bytes.size());
  }

  void poll_fds(std::vector<pollfd>& fds) const override {
    fds.push_back({icmp_.get(), POLLIN, 0});
    if (s_.protocol == Protocol::tcp) fds.push_back({send_.get(), POLLIN, 0});
  }

  void read(const std::function<void(const Arrival&)>& deliver) override {
    drain(
        icmp_.get(),
        [&](const uint8_t* data, std::size_t size, const IpAddress& from) {
          return v6_ ? parse_icmp6(data, size, from) : parse_icmp4(data, size);
        },
        deliver);
    if (s_.protocol == Protocol::tcp)
      drain(
          send_.get(),
          [&](const uint8_t* data, std::size_t size, const IpAddress& from) {
            return parse_tcp(data, size, !v6_, from);
          },
          deliver);
  }

 private:
  int family() const { return v6_ ? AF_INET6 : AF_INET; }

  template <typename Parse>
  void drain(int fd, Parse parse, const std::function<void(const Arrival&)>& deliver) {
    Received in;
    while (in.read(fd, 0)) {
      const auto reply = parse(in.data.data(), in.size, address_of(in.from));
      if (!reply) continue;
      Arrival arrival;
      arrival.from = reply->from;
      arrival.received = receive_time(in.message);
      arrival.final_answer = reply->final_answer;
      arrival.probe = reply->probe;
      deliver(arrival);
    }
  }

  const TracerSettings& s_;
  bool v6_;
  IpAddress source_;
  Fd icmp_, send_;
};

// Reads one message of a socket's error queue: the ICMP error a probe of this socket
// caused, with the offender's address and the probe's own payload.
struct QueuedError {
  IpAddress offender;
  timespec received{};
  sockaddr_storage original{};  // where the probe went
  std::vector<uint8_t> data;    // the probe's payload as sent
  bool final_answer = false;    // the target said the port is closed
  bool icmp = false;            // false: a message of the queue that no ICMP error caused
};

std::optional<QueuedError> read_error_queue(int fd, bool v6) {
  Received in;
  if (!in.read(fd, MSG_ERRQUEUE)) return std::nullopt;
  QueuedError error;
  error.original = in.from;
  error.data.assign(in.data.begin(), in.data.begin() + static_cast<std::ptrdiff_t>(in.size));
  error.received = receive_time(in.message);
  msghdr& message = in.message;
  for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
    const bool ours = v6 ? (c->cmsg_level == SOL_IPV6 && c->cmsg_type == IPV6_RECVERR)
                         : (c->cmsg_level == SOL_IP && c->cmsg_type == IP_RECVERR);
    if (!ours) continue;
    sock_extended_err ee;
    std::memcpy(&ee, CMSG_DATA(c), sizeof ee);
    const uint8_t origin = v6 ? SO_EE_ORIGIN_ICMP6 : SO_EE_ORIGIN_ICMP;
    if (ee.ee_origin != origin) continue;
    sockaddr_storage offender{};
    const auto* at = reinterpret_cast<const unsigned char*>(CMSG_DATA(c)) + sizeof ee;
    std::memcpy(&offender, at, v6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in));
    error.offender = address_of(offender);
    // Destination unreachable (type 3 / ICMPv6 type 1) from the target ends the trace.
    error.final_answer = v6 ? ee.ee_type == 1 : ee.ee_type == 3;
    error.icmp = true;
  }
  return error;
}

// Unprivileged ICMP and UDP: one datagram socket per flow; the kernel hands each socket
// only the replies and errors of its own probes (ICMP through the socket's echo id, UDP
// through its port), errors on the error queue. A UDP source port not fixed is the
// kernel's choice, one per socket.
class DatagramChannel : public Channel {
 public:
  DatagramChannel(const TracerSettings& s, uint32_t flows, uint16_t identity)
      : s_(s), v6_(!s.target.is_v4()), identity_(identity), sockets_(flows) {}

  std::error_code open() override {
    if (auto e = route_source(s_.target, source_)) return e;
    for (std::size_t i = 0; i < sockets_.size(); ++i)
      if (auto e = open_flow(sockets_[i], static_cast<uint16_t>(identity_ ^ i))) return e;
    return {};
  }

  const IpAddress& source() const override { return source_; }

  bool send(ProbeWire& wire) override {
    Flow& flow = sockets_.at(std::min<std::size_t>(wire.flow, sockets_.size() - 1));
    ProbeFields& f = wire.fields;
    std::vector<uint8_t> bytes;
    uint16_t port = 0;
    if (s_.protocol == Protocol::icmp) {
      bytes = icmp_echo(v6_, f.icmp_id, f.icmp_sequence, wire.payload_size, s_.payload_pattern);
    } else {
      f.source_port = flow.port;
      const auto datagram =
          udp_probe(source_, s_.target, f.source_port, f.destination_port, wire.identity,
                    wire.sequence, f.udp_checksum, wire.payload_size, s_.payload_pattern);
      bytes.assign(datagram.begin() + 8, datagram.end());
      port = f.destination_port;
    }
    if (!set_ttl(flow.fd.get(), v6_, wire.ttl)) return false;
    const auto to = socket_address(s_.target, port);
    // An ICMP error of an earlier probe leaves its code pending on the socket, and the
    // next send reports that instead of sending: send again once it is taken.
    for (int attempt = 0; attempt < 3; ++attempt) {
      wire.sent = wall_now();
      const ssize_t sent =
          sendto(flow.fd.get(), bytes.data(), bytes.size(), 0, to.get(), to.size());
      if (sent == static_cast<ssize_t>(bytes.size())) return true;
    }
    return false;
  }

  void poll_fds(std::vector<pollfd>& fds) const override {
    for (const Flow& flow : sockets_)
      if (flow.fd.valid()) fds.push_back({flow.fd.get(), POLLIN | POLLERR, 0});
  }

  void read(const std::function<void(const Arrival&)>& deliver) override {
    for (Flow& flow : sockets_) {
      if (!flow.fd.valid()) continue;
      while (auto error = read_error_queue(flow.fd.get(), v6_)) {
        if (!error->icmp) continue;
        Arrival arrival;
        arrival.from = error->offender;
        arrival.received = error->received;
        arrival.final_answer = error->final_answer && error->offender == s_.target;
        if (s_.protocol == Protocol::icmp) {
          if (error->data.size() < 8) continue;
          arrival.sequence = static_cast<uint16_t>(error->data[6] << 8 | error->data[7]);
        } else {
          if (error->data.size() < 4) continue;
          arrival.probe.protocol = Protocol::udp;
          arrival.probe.destination = address_of(error->original);
          arrival.probe.source_port = flow.port;
          arrival.probe.destination_port = port_of(error->original);
          arrival.probe.has_udp_payload = true;
          arrival.probe.payload_identity =
              static_cast<uint16_t>(error->data[0] << 8 | error->data[1]);
          arrival.probe.payload_sequence =
              static_cast<uint16_t>(error->data[2] << 8 | error->data[3]);
        }
        deliver(arrival);
      }
      if (s_.protocol == Protocol::icmp) read_echo_replies(flow, deliver);
    }
  }

 private:
  struct Flow {
    Fd fd;
    uint16_t port = 0;  // UDP: the bound source port
  };

  std::error_code open_flow(Flow& flow, uint16_t icmp_id) {
    const int family = v6_ ? AF_INET6 : AF_INET;
    const bool icmp = s_.protocol == Protocol::icmp;
    const int protocol = icmp ? (v6_ ? int{IPPROTO_ICMPV6} : int{IPPROTO_ICMP}) : IPPROTO_UDP;
    if (auto e = open_socket(family, SOCK_DGRAM, protocol, flow.fd)) return e;
    enable_timestamps(flow.fd.get());
    enable_error_queue(flow.fd.get(), v6_);
    // A ping socket's port is its echo id: ask for the tracer's, else take the kernel's.
    const uint16_t wanted = icmp ? icmp_id : s_.ports.source.value_or(0);
    if (!bind_port(flow.fd.get(), v6_, wanted) && !bind_port(flow.fd.get(), v6_, 0))
      return {errno, std::system_category()};
    flow.port = bound_port(flow.fd.get());
    return {};
  }

  void read_echo_replies(Flow& flow, const std::function<void(const Arrival&)>& deliver) {
    Received in;
    while (in.read(flow.fd.get(), 0)) {
      if (in.size < 8 || in.data[0] != (v6_ ? 129 : 0)) continue;
      Arrival arrival;
      arrival.from = address_of(in.from);
      arrival.received = receive_time(in.message);
      arrival.final_answer = true;
      arrival.sequence = static_cast<uint16_t>(in.data[6] << 8 | in.data[7]);
      deliver(arrival);
    }
  }

  const TracerSettings& s_;
  bool v6_;
  uint16_t identity_;
  IpAddress source_;
  std::vector<Flow> sockets_;
};

// Unprivileged TCP: a non-blocking connect per probe. A router's time-exceeded lands on
// that socket's error queue; the target's SYN-ACK or reset completes the connect.
class ConnectChannel : public Channel {
 public:
  explicit ConnectChannel(const TracerSettings& s) : s_(s), v6_(!s.target.is_v4()) {}

  std::error_code open() override { return route_source(s_.target, source_); }
  const IpAddress& source() const override { return source_; }

  // A flow with a pinned source port has one connect at a time: two would share ports.
  bool busy(const ProbeWire& wire) const override {
    if (!pinned_source()) return false;
    for (const auto& [sequence, probe] : probes_)
      if (probe.flow == wire.flow) return true;
    return false;
  }

  bool send(ProbeWire& wire) override {
    Fd fd;
    if (open_socket(v6_ ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0, fd)) return false;
    enable_timestamps(fd.get());
    enable_error_queue(fd.get(), v6_);
    set_linger_reset(fd.get());
    if (pinned_source()) {
      // A source port not fixed by the caller is the kernel's first choice for the flow,
      // kept for the flow's later probes.
      set_reuse_address(fd.get());
      const auto learned = flow_ports_.find(wire.flow);
      const uint16_t port = s_.ports.source                ? *s_.ports.source
                            : learned != flow_ports_.end() ? learned->second
                                                           : 0;
      if (!bind_port(fd.get(), v6_, port)) return false;
      wire.fields.source_port = bound_port(fd.get());
      flow_ports_[wire.flow] = wire.fields.source_port;
    }
    if (!set_ttl(fd.get(), v6_, wire.ttl)) return false;
    const auto to = socket_address(s_.target, wire.fields.destination_port);
    wire.sent = wall_now();
    if (connect(fd.get(), to.get(), to.size()) != 0 && errno != EINPROGRESS) return false;
    probes_[wire.sequence] = {std::move(fd), wire.flow};
    return true;
  }

  void poll_fds(std::vector<pollfd>& fds) const override {
    for (const auto& [sequence, probe] : probes_)
      fds.push_back({probe.fd.get(), POLLOUT | POLLERR, 0});
  }

  void read(const std::function<void(const Arrival&)>& deliver) override {
    // Delivering may end probes (done() erases them), so deliver after the walk.
    std::vector<uint16_t> ended;
    std::vector<Arrival> arrivals;
    for (auto& [sequence, probe] : probes_) {
      pollfd p{probe.fd.get(), POLLOUT | POLLERR, 0};
      if (poll(&p, 1, 0) <= 0) continue;
      Arrival arrival;
      arrival.sequence = sequence;
      bool answered = false;
      while (auto error = read_error_queue(probe.fd.get(), v6_)) {
        if (!error->icmp) continue;
        arrival.from = error->offender;
        arrival.received = error->received;
        arrival.final_answer = error->offender == s_.target;
        answered = true;
      }
      if (!answered) {
        int code = 0;
        socklen_t size = sizeof code;
        getsockopt(probe.fd.get(), SOL_SOCKET, SO_ERROR, &code, &size);
        if (code == 0 || code == ECONNREFUSED) {
          arrival.from = s_.target;
          arrival.received = wall_now();
          arrival.final_answer = true;
          answered = true;
        }
      }
      if (answered) arrivals.push_back(arrival);
      ended.push_back(sequence);
    }
    for (uint16_t sequence : ended) probes_.erase(sequence);
    for (const Arrival& arrival : arrivals) deliver(arrival);
  }

  void done(uint16_t sequence) override { probes_.erase(sequence); }

 private:
  struct Pending {
    Fd fd;
    uint16_t flow = 0;
  };
  bool pinned_source() const {
    return s_.ports.source.has_value() || s_.strategy != Strategy::classic;
  }

  const TracerSettings& s_;
  bool v6_;
  IpAddress source_;
  std::map<uint16_t, Pending> probes_;
  std::map<uint16_t, uint16_t> flow_ports_;
};

}  // namespace

std::unique_ptr<Channel> make_channel(const TracerSettings& settings, uint16_t identity) {
  if (settings.privilege == PrivilegeMode::privileged)
    return std::make_unique<RawChannel>(settings);
  if (settings.protocol == Protocol::tcp) return std::make_unique<ConnectChannel>(settings);
  // A fixed UDP source port is one socket (a second one could not have it); its flows
  // differ in the destination port.
  const bool one_socket = settings.protocol == Protocol::udp && settings.ports.source;
  const uint32_t flows = settings.strategy == Strategy::dublin && !one_socket ? settings.flows : 1;
  return std::make_unique<DatagramChannel>(settings, flows, identity);
}

}  // namespace qelv::net
