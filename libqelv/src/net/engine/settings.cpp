/*
 * Works out the smallest packet each kind of probe fits in and turns down settings that a tracer
 * could not run with.
 */
#include "net/engine/settings.h"

namespace qelv::net {

// For example, UDP over IPv4 needs 20 + 8 + 6 = 34 bytes, and a classic echo request 20 + 8 = 28.
uint16_t min_packet_size(Protocol protocol, Strategy strategy, bool ipv6) {
  const uint16_t ip = ipv6 ? 40 : 20;
  switch (protocol) {
    case Protocol::udp:
      return ip + 8 + kPayloadHead;
    case Protocol::tcp:
      return ip + 20;
    case Protocol::icmp:
      break;
  }
  // A flow's echo requests keep one checksum while their sequence moves: the payload
  // word makes up the difference.
  return ip + 8 + (strategy == Strategy::classic ? 0 : kPayloadHead);
}

const char* settings_fault(const TracerSettings& s) {
  if (s.protocol != Protocol::icmp && s.ports.none()) return "UDP and TCP need a port setting";
  if (s.max_ttl > 254 || s.first_ttl > 254) return "TTL above 254";
  if (s.first_ttl == 0 || s.first_ttl > s.max_ttl) return "first TTL outside 1 to max TTL";
  // The tracer subtracts the header sizes from this in unsigned arithmetic, so a size below the
  // headers would wrap around to a huge payload.
  if (s.packet_size != 0 &&
      (s.packet_size < min_packet_size(s.protocol, s.strategy, !s.target.is_v4()) ||
       s.packet_size > kMaxPacketSize))
    return "packet size outside what the probe and the link allow";
  if (s.flows == 0 || s.max_inflight == 0) return "no flows or no probes in flight";
  return nullptr;
}

}  // namespace qelv::net
