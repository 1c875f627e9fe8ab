/*
 * Sends a tracer's probes as ready-built ICMP, UDP or TCP messages and turns what comes back into
 * arrivals. open() has to run first: it finds the source address that the UDP and TCP builders
 * take and creates the sockets. After that send() writes one probe at a time, while poll_fds() and
 * read() cover the same sockets, so that whatever wakes the caller's poll is also drained.
 */
#include "net/engine/raw_channel.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <functional>
#include <vector>

#include "net/engine/packets.h"
#include "net/engine/socket_reads.h"
#include "net/engine/socket_util.h"

namespace qelv::net {

namespace {

constexpr int kRawReceiveBuffer = 4 << 20;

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
      // Answers to UDP probes are read from the ICMP socket; poll_fds() and read() leave this one
      // out.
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
        bytes = icmp_echo(v6_, f.icmp_id, f.icmp_sequence, wire.identity, wire.payload_size,
                          s_.payload_pattern, wire.icmp_sum);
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
    // The TTL is an option of the socket, which all probes share, and not part of `bytes`. It is
    // set before each send, and a failure stops the probe, which would otherwise leave with the
    // TTL of an earlier one.
    if (!set_ttl(fd, v6_, wire.ttl)) return false;
    // Port 0, as the real ports are already in `bytes`; a raw IPv6 socket on Linux takes a nonzero
    // port here for a protocol number.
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
          // A raw IPv4 socket delivers the IP header along with the message, a raw IPv6 socket
          // does not, so there the sender has to come from recvmsg.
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

  // Reads until the socket has nothing more, without blocking, and skips messages that `parse`
  // does not recognise. It leaves `arrival.sequence` alone: the tracer finds the probe from the
  // fields in `arrival.probe`.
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

  // A reference, not a copy: the settings must outlive the channel.
  const TracerSettings& s_;
  bool v6_;
  IpAddress source_;
  Fd icmp_, send_;
};

}  // namespace

std::unique_ptr<Channel> make_raw_channel(const TracerSettings& settings) {
  return std::make_unique<RawChannel>(settings);
}

}  // namespace qelv::net
