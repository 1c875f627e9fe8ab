// The sockets of one tracer: how a probe goes out and how replies come back, in each
// privilege mode. A channel is opened when the run starts, so a privilege failure ends
// the run instead of the start.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <time.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

#include "net/engine/packets.h"
#include "net/engine/settings.h"

namespace qelv::net {

// Everything on the wire that identifies one probe.
struct ProbeWire {
  uint16_t sequence = 0;
  uint16_t flow = 0;
  uint8_t ttl = 0;
  ProbeFields fields;  // what a reply will quote back
  uint16_t identity = 0;
  std::size_t payload_size = 0;  // the probe's data; a TCP reset acknowledges it too
  // The sum every echo request of the probe's flow is given (Paris and Dublin), so that
  // the flow keeps one checksum.
  std::optional<uint16_t> icmp_sum;
  timespec sent{};  // the wall clock just before the send, set by the channel
};

// One reply read from a socket. A channel that knows which probe it answers says so in
// `sequence`; otherwise the tracer matches `probe` against what it sent.
struct Arrival {
  IpAddress from;
  timespec received{};
  bool final_answer = false;
  std::optional<uint16_t> sequence;
  ProbeFields probe;
};

class Channel {
 public:
  virtual ~Channel() = default;
  virtual std::error_code open() = 0;
  // The local address the probes leave from (known once open).
  virtual const IpAddress& source() const = 0;
  // May adjust `wire` (a datagram socket fixes the source port). False: not sent.
  virtual bool send(ProbeWire& wire) = 0;
  // Whether a probe of this wire must wait for an earlier one to end first.
  virtual bool busy(const ProbeWire&) const { return false; }
  virtual void poll_fds(std::vector<pollfd>& fds) const = 0;
  virtual void read(const std::function<void(const Arrival&)>& deliver) = 0;
  // The probe of `sequence` is over (answered or given up).
  virtual void done(uint16_t) {}
};

// `identity` is the tracer's echo id, which unprivileged ICMP asks its sockets for.
std::unique_ptr<Channel> make_channel(const TracerSettings& settings, uint16_t identity);

}  // namespace qelv::net
