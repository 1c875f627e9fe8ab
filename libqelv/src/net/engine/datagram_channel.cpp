/*
 * Sends ICMP echo or UDP probes through datagram sockets, one socket per flow, and collects their
 * answers. open() finds the source address and binds the sockets, and must succeed before send()
 * can use them. read() drains each socket's error queue, where ICMP errors arrive, and for ICMP
 * then its normal queue, where echo replies arrive. ICMP arrivals name their sequence directly;
 * UDP arrivals carry ports and the first payload bytes for the tracer to match.
 */
#include "net/engine/datagram_channel.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "net/engine/packets.h"
#include "net/engine/socket_reads.h"
#include "net/engine/socket_util.h"

namespace qelv::net {

namespace {

class DatagramChannel : public Channel {
 public:
  DatagramChannel(const TracerSettings& s, uint32_t flows, uint16_t identity)
      : s_(s), v6_(!s.target.is_v4()), identity_(identity), sockets_(flows) {}

  std::error_code open() override {
    if (auto e = route_source(s_.target, source_)) return e;
    // The exclusive-or gives each flow a different echo id: identity 0x1234 yields 0x1234, 0x1235,
    // 0x1236 and so on. Flow 0 keeps the tracer's own.
    for (std::size_t i = 0; i < sockets_.size(); ++i)
      if (auto e = open_flow(sockets_[i], static_cast<uint16_t>(identity_ ^ i))) return e;
    return {};
  }

  const IpAddress& source() const override { return source_; }

  bool send(ProbeWire& wire) override {
    // Flows beyond the last socket share it, so with a single socket all flows go through that
    // one. There must be at least one socket, or the subtraction wraps and at() throws.
    Flow& flow = sockets_.at(std::min<std::size_t>(wire.flow, sockets_.size() - 1));
    ProbeFields& f = wire.fields;
    std::vector<uint8_t> bytes;
    uint16_t port = 0;
    if (s_.protocol == Protocol::icmp) {
      bytes = icmp_echo(v6_, f.icmp_id, f.icmp_sequence, wire.identity, wire.payload_size,
                        s_.payload_pattern, wire.icmp_sum);
    } else {
      // Set before the probe is built, because the builder takes the port as input, and left in
      // the wire so that the caller can match replies against it.
      f.source_port = flow.port;
      const auto datagram =
          udp_probe(source_, s_.target, f.source_port, f.destination_port, wire.identity,
                    wire.sequence, f.udp_checksum, wire.payload_size, s_.payload_pattern);
      // Drops the 8-byte UDP header, since the kernel puts its own in front of what a datagram
      // socket sends.
      bytes.assign(datagram.begin() + 8, datagram.end());
      port = f.destination_port;
    }
    // The TTL is a property of the socket, not of the packet, so it has to be set again before
    // each probe.
    if (!set_ttl(flow.fd.get(), v6_, wire.ttl)) return false;
    const auto to = socket_address(s_.target, port);
    // An ICMP error of an earlier probe leaves its code pending on the socket, and the
    // next send reports that instead of sending: send again once it is taken.
    for (int attempt = 0; attempt < 3; ++attempt) {
      // Taken anew on each attempt, so a failed send does not lengthen the measured round trip.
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
        // An error from a router on the way is not final, even if its kind would be; the sender
        // must also be the target.
        arrival.final_answer = error->final_answer && error->offender == s_.target;
        if (s_.protocol == Protocol::icmp) {
          // The quoted data starts at the echo header, whose sequence is in bytes 6 and 7, high
          // byte first: 0x01 0x2C is 300. Anything shorter cannot name its probe.
          if (error->data.size() < 8) continue;
          arrival.sequence = static_cast<uint16_t>(error->data[6] << 8 | error->data[7]);
        } else {
          if (error->data.size() < 4) continue;
          arrival.probe.protocol = Protocol::udp;
          arrival.probe.destination = address_of(error->original);
          // The source port comes from the socket the error arrived on, as each socket is bound to
          // one port.
          arrival.probe.source_port = flow.port;
          arrival.probe.destination_port = port_of(error->original);
          arrival.probe.has_payload_head = true;
          // The payload starts with identity and then sequence, two bytes each, high byte first;
          // this is why fewer than four bytes are skipped above.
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
    // If the wanted port is taken, port 0 lets the kernel pick one, so open() fails only when both
    // binds do. The port really obtained is read back below.
    if (!bind_port(flow.fd.get(), v6_, wanted) && !bind_port(flow.fd.get(), v6_, 0))
      return {errno, std::system_category()};
    flow.port = bound_port(flow.fd.get());
    return {};
  }

  void read_echo_replies(Flow& flow, const std::function<void(const Arrival&)>& deliver) {
    Received in;
    while (in.read(flow.fd.get(), 0)) {
      // Type 129 is an ICMPv6 echo reply and 0 an ICMPv4 one. Other types and messages shorter
      // than the 8-byte header are passed over, and the loop goes on to the next.
      if (in.size < 8 || in.data[0] != (v6_ ? 129 : 0)) continue;
      Arrival arrival;
      arrival.from = address_of(in.from);
      arrival.received = receive_time(in.message);
      arrival.final_answer = true;
      arrival.sequence = static_cast<uint16_t>(in.data[6] << 8 | in.data[7]);
      deliver(arrival);
    }
  }

  // Held by reference, so the settings must outlive the channel.
  const TracerSettings& s_;
  bool v6_;
  uint16_t identity_;
  IpAddress source_;
  std::vector<Flow> sockets_;
};

}  // namespace

std::unique_ptr<Channel> make_datagram_channel(const TracerSettings& settings, uint32_t flows,
                                               uint16_t identity) {
  return std::make_unique<DatagramChannel>(settings, flows, identity);
}

}  // namespace qelv::net
