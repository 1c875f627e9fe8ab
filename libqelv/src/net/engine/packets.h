// The probe packets a tracer sends and the replies it reads back, as bytes: ICMP echo
// requests, UDP datagrams whose checksum carries the probe's identity, TCP SYN segments
// whose sequence number does; and the parsing of echo replies, ICMP errors (with the
// header of the probe they quote) and TCP answers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "net/engine/settings.h"
#include "run/ip_address.h"

namespace qelv::net {

// The one's-complement sum of `data` added to `sum`, folded to 16 bits.
uint16_t ones_sum(const uint8_t* data, std::size_t size, uint32_t sum = 0);

// The sum of the pseudo-header of a transport segment.
uint16_t pseudo_header_sum(const IpAddress& source, const IpAddress& destination, uint8_t protocol,
                           std::size_t length);

// An echo request: header and `payload_size` bytes of `pattern`, the payload head first
// where it fits. With `message_sum` the head's last word makes the one's-complement sum
// of the message (checksum field zero) come out as that value, so whoever writes the
// checksum (this function for IPv4, the kernel for ICMPv6 and for ping sockets) writes
// the same one for every sequence. The checksum is filled in for IPv4.
std::vector<uint8_t> icmp_echo(bool ipv6, uint16_t id, uint16_t sequence, uint16_t identity,
                               std::size_t payload_size, uint8_t pattern,
                               std::optional<uint16_t> message_sum);

// A UDP datagram (header and payload) whose payload begins with the identity and the
// sequence, followed by two bytes chosen so that the checksum comes out as `checksum`.
std::vector<uint8_t> udp_probe(const IpAddress& source, const IpAddress& destination,
                               uint16_t source_port, uint16_t destination_port, uint16_t identity,
                               uint16_t sequence, uint16_t checksum, std::size_t payload_size,
                               uint8_t pattern);

// A TCP SYN segment with its checksum.
std::vector<uint8_t> tcp_syn(const IpAddress& source, const IpAddress& destination,
                             uint16_t source_port, uint16_t destination_port,
                             uint32_t sequence_number, std::size_t payload_size, uint8_t pattern);

// What the target answered a TCP SYN with; `none` for a SYN an ICMP error quotes.
enum class TcpAnswer { none, syn_ack, reset, reset_without_ack };

// The identifying fields of one probe, as sent or as quoted back.
struct ProbeFields {
  Protocol protocol = Protocol::icmp;
  IpAddress destination;
  uint16_t icmp_id = 0, icmp_sequence = 0;
  uint16_t source_port = 0, destination_port = 0;
  uint16_t udp_checksum = 0;
  // The reply reached the identity and sequence of a payload head (which the probe may
  // not have had: a classic echo request too small for one).
  bool has_payload_head = false;
  uint16_t payload_identity = 0, payload_sequence = 0;
  uint32_t tcp_sequence = 0;  // as quoted
  // A TCP answer gives back no sequence number of the SYN, only what it acknowledges.
  TcpAnswer tcp_answer = TcpAnswer::none;
  uint32_t tcp_acknowledgement = 0;
};

struct Reply {
  IpAddress from;
  // An echo reply or a TCP answer: the target itself answered; `probe` then holds the
  // probe's fields as the answer gives them back.
  bool final_answer = false;
  ProbeFields probe;
};

// An ICMP message as a raw IPv4 socket returns it, IP header first.
std::optional<Reply> parse_icmp4(const uint8_t* packet, std::size_t size);
// An ICMPv6 message as a raw socket returns it (no IP header), from `from`.
std::optional<Reply> parse_icmp6(const uint8_t* message, std::size_t size, const IpAddress& from);
// A TCP segment; IPv4 raw sockets give the IP header first (`with_ip_header`).
std::optional<Reply> parse_tcp(const uint8_t* packet, std::size_t size, bool with_ip_header,
                               const IpAddress& from);

}  // namespace qelv::net
