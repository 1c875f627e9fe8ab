/*
 * Writes probe packets as byte vectors and turns received bytes back into Reply records, with
 * numbers stored most significant byte first whatever the host's order. The builders fill a vector
 * with the pattern, write the header over it, sum the message with the checksum field at zero and
 * store the checksum last. The parsers check lengths, then read a direct answer from the target or
 * pass the probe quoted in an ICMP error to quoted_probe. No state is kept between calls.
 */
#include "net/engine/packets.h"

#include <netinet/in.h>

#include <cstring>

namespace qelv::net {

namespace {

void put16(uint8_t* at, uint16_t value) {
  at[0] = static_cast<uint8_t>(value >> 8);
  at[1] = static_cast<uint8_t>(value);
}
void put32(uint8_t* at, uint32_t value) {
  put16(at, static_cast<uint16_t>(value >> 16));
  put16(at + 2, static_cast<uint16_t>(value));
}
uint16_t get16(const uint8_t* at) { return static_cast<uint16_t>(at[0] << 8 | at[1]); }
uint32_t get32(const uint8_t* at) { return uint32_t{get16(at)} << 16 | get16(at + 2); }

// One fold is enough for two 16-bit words: the largest case, 0xFFFF + 0xFFFF = 0x1FFFE, folds to
// 0xFFFE + 1 = 0xFFFF, with no further carry.
uint16_t add_ones(uint16_t a, uint16_t b) {
  uint32_t sum = uint32_t{a} + b;
  return static_cast<uint16_t>((sum & 0xFFFF) + (sum >> 16));
}

IpAddress address_at(const uint8_t* at, bool ipv6) {
  IpAddress address;
  address.family = ipv6 ? AF_INET6 : AF_INET;
  std::memcpy(address.bytes.data(), at, ipv6 ? 16 : 4);
  return address;
}

// The one's-complement word that, added to a message summing to `sum`, makes it sum to
// `wanted`.
uint16_t adjusting_word(uint16_t sum, uint16_t wanted) {
  // In one's complement, ~sum is the negative of sum. For sum 0x1234 and wanted 0xAB41 this adds
  // 0xEDCB to 0xAB41, giving 0x990D, and 0x1234 + 0x990D is 0xAB41 again.
  return add_ones(wanted, static_cast<uint16_t>(~sum));
}

// The third word is zeroed because its final value is worked out from a sum that includes it;
// pattern bytes left there would be counted and then overwritten.
void put_payload_head(uint8_t* at, uint16_t identity, uint16_t sequence) {
  put16(at, identity);
  put16(at + 2, sequence);
  put16(at + 4, 0);
}

// The identity and sequence of a payload head, where the `size` bytes at `at` reach them.
void read_payload_head(const uint8_t* at, std::size_t size, ProbeFields& probe) {
  if (size < 4) return;
  probe.has_payload_head = true;
  probe.payload_identity = get16(at);
  probe.payload_sequence = get16(at + 2);
}

// The fields of the probe whose transport header starts at `at` (`size` bytes quoted).
std::optional<ProbeFields> quoted_probe(uint8_t protocol, const IpAddress& destination,
                                        const uint8_t* at, std::size_t size) {
  // Eight bytes hold a whole ICMP echo or UDP header and, for TCP, the ports and the sequence
  // number. The check also keeps size - 8 from wrapping below.
  if (size < 8) return std::nullopt;
  ProbeFields probe;
  probe.destination = destination;
  if (protocol == IPPROTO_ICMP || protocol == IPPROTO_ICMPV6) {
    const uint8_t echo = protocol == IPPROTO_ICMP ? 8 : 128;
    if (at[0] != echo) return std::nullopt;
    probe.protocol = Protocol::icmp;
    probe.icmp_id = get16(at + 4);
    probe.icmp_sequence = get16(at + 6);
    read_payload_head(at + 8, size - 8, probe);
    return probe;
  }
  probe.source_port = get16(at);
  probe.destination_port = get16(at + 2);
  if (protocol == IPPROTO_UDP) {
    probe.protocol = Protocol::udp;
    probe.udp_checksum = get16(at + 6);
    read_payload_head(at + 8, size - 8, probe);
    return probe;
  }
  if (protocol == IPPROTO_TCP) {
    probe.protocol = Protocol::tcp;
    probe.tcp_sequence = get32(at + 4);
    return probe;
  }
  return std::nullopt;
}

// An echo reply (`size` bytes): the target itself answered the echo request it gives
// back.
Reply echo_reply(const IpAddress& from, const uint8_t* icmp, std::size_t size) {
  Reply reply;
  reply.from = from;
  reply.final_answer = true;
  reply.probe.protocol = Protocol::icmp;
  // A reply does not quote the request's IP header, so its sender is taken as the destination.
  reply.probe.destination = from;
  reply.probe.icmp_id = get16(icmp + 4);
  reply.probe.icmp_sequence = get16(icmp + 6);
  read_payload_head(icmp + 8, size - 8, reply.probe);
  return reply;
}

}  // namespace

// What a caller passes in sum must cover an even number of bytes, or the words of data would pair
// up wrongly. Carries pile up in the upper half and are folded back at the end.
uint16_t ones_sum(const uint8_t* data, std::size_t size, uint32_t sum) {
  for (std::size_t i = 0; i + 1 < size; i += 2) sum += get16(data + i);
  // An odd last byte counts as the high half of a word padded with zero: a final 0x5A adds 0x5A00.
  if (size % 2 == 1) sum += uint32_t{data[size - 1]} << 8;
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint16_t>(sum);
}

uint16_t pseudo_header_sum(const IpAddress& source, const IpAddress& destination, uint8_t protocol,
                           std::size_t length) {
  uint32_t sum = ones_sum(source.bytes.data(), source.size());
  sum += ones_sum(destination.bytes.data(), destination.size());
  sum += protocol;
  // The length is added as two 16-bit words, for the 32-bit field of IPv6; for an IPv4 length the
  // upper one is zero, so one formula serves both.
  sum += static_cast<uint32_t>(length >> 16) + static_cast<uint32_t>(length & 0xFFFF);
  return ones_sum(nullptr, 0, sum);
}

std::vector<uint8_t> icmp_echo(bool ipv6, uint16_t id, uint16_t sequence, uint16_t identity,
                               std::size_t payload_size, uint8_t pattern,
                               std::optional<uint16_t> message_sum) {
  std::vector<uint8_t> packet(8 + payload_size, pattern);
  packet[0] = ipv6 ? 128 : 8;
  packet[1] = 0;
  put16(&packet[2], 0);
  put16(&packet[4], id);
  put16(&packet[6], sequence);
  // A payload too short for the head stays pure pattern, and message_sum then has no effect, so
  // the checksum changes with the sequence.
  if (payload_size >= kPayloadHead) {
    put_payload_head(&packet[8], identity, sequence);
    if (message_sum)
      put16(&packet[12], adjusting_word(ones_sum(packet.data(), packet.size()), *message_sum));
  }
  // For message_sum 0xAB41 this writes 0x54BE whatever the sequence. ICMPv6 also sums a
  // pseudo-header, whose addresses are not known here, so its field stays zero.
  if (!ipv6) put16(&packet[2], static_cast<uint16_t>(~ones_sum(packet.data(), packet.size())));
  return packet;
}

std::vector<uint8_t> udp_probe(const IpAddress& source, const IpAddress& destination,
                               uint16_t source_port, uint16_t destination_port, uint16_t identity,
                               uint16_t sequence, uint16_t checksum, std::size_t payload_size,
                               uint8_t pattern) {
  if (payload_size < kPayloadHead) payload_size = kPayloadHead;
  std::vector<uint8_t> packet(8 + payload_size, pattern);
  put16(&packet[0], source_port);
  put16(&packet[2], destination_port);
  put16(&packet[4], static_cast<uint16_t>(packet.size()));
  put16(&packet[6], 0);
  put_payload_head(&packet[8], identity, sequence);
  const uint16_t sum = ones_sum(packet.data(), packet.size(),
                                pseudo_header_sum(source, destination, IPPROTO_UDP, packet.size()));
  // With these two bytes the sum over everything becomes ~checksum, so the checksum
  // field that makes the whole sum 0xFFFF is `checksum` itself.
  put16(&packet[12], adjusting_word(sum, static_cast<uint16_t>(~checksum)));
  put16(&packet[6], checksum);
  return packet;
}

std::vector<uint8_t> tcp_syn(const IpAddress& source, const IpAddress& destination,
                             uint16_t source_port, uint16_t destination_port,
                             uint32_t sequence_number, std::size_t payload_size, uint8_t pattern) {
  std::vector<uint8_t> packet(20 + payload_size, pattern);
  put16(&packet[0], source_port);
  put16(&packet[2], destination_port);
  put32(&packet[4], sequence_number);
  // Zero fields are written out too, because the vector starts filled with the pattern.
  put32(&packet[8], 0);
  packet[12] = 5 << 4;  // header of five words, no options
  packet[13] = 0x02;    // SYN
  put16(&packet[14], 65535);
  put16(&packet[16], 0);
  put16(&packet[18], 0);
  const uint16_t sum = ones_sum(packet.data(), packet.size(),
                                pseudo_header_sum(source, destination, IPPROTO_TCP, packet.size()));
  put16(&packet[16], static_cast<uint16_t>(~sum));
  return packet;
}

// The outer header gives the sender, which for an error is whoever reports it; the probed address
// comes from the quoted header.
std::optional<Reply> parse_icmp4(const uint8_t* packet, std::size_t size) {
  if (size < 20 || (packet[0] >> 4) != 4) return std::nullopt;
  // The low four bits count 32-bit words, so 0x45 means 20 bytes and 0x46, with options, 24.
  const std::size_t ip_header = (packet[0] & 0x0F) * 4u;
  if (size < ip_header + 8) return std::nullopt;
  Reply reply;
  reply.from = address_at(packet + 12, false);
  const uint8_t* icmp = packet + ip_header;
  const std::size_t icmp_size = size - ip_header;
  const uint8_t type = icmp[0];
  if (type == 0) return echo_reply(reply.from, icmp, icmp_size);
  if (type != 11 && type != 3) return std::nullopt;  // time exceeded, unreachable
  const uint8_t* quote = icmp + 8;
  const std::size_t quote_size = icmp_size - 8;
  if (quote_size < 20 || (quote[0] >> 4) != 4) return std::nullopt;
  const std::size_t quoted_header = (quote[0] & 0x0F) * 4u;
  if (quote_size < quoted_header) return std::nullopt;
  auto probe = quoted_probe(quote[9], address_at(quote + 16, false), quote + quoted_header,
                            quote_size - quoted_header);
  if (!probe) return std::nullopt;
  // final_answer stays false for an error, even for an unreachable sent by the target itself.
  reply.probe = *probe;
  return reply;
}

std::optional<Reply> parse_icmp6(const uint8_t* message, std::size_t size, const IpAddress& from) {
  if (size < 8) return std::nullopt;
  Reply reply;
  reply.from = from;
  const uint8_t type = message[0];
  if (type == 129) return echo_reply(from, message, size);
  if (type != 3 && type != 1) return std::nullopt;  // time exceeded, unreachable
  const uint8_t* quote = message + 8;
  const std::size_t quote_size = size - 8;
  if (quote_size < 40 || (quote[0] >> 4) != 6) return std::nullopt;
  // Byte 6 is the next header, and the transport header is expected right after the fixed 40
  // bytes; a quote that continues with an extension header, such as a fragment header, yields no
  // reply.
  auto probe = quoted_probe(quote[6], address_at(quote + 24, true), quote + 40, quote_size - 40);
  if (!probe) return std::nullopt;
  reply.probe = *probe;
  return reply;
}

std::optional<Reply> parse_tcp(const uint8_t* packet, std::size_t size, bool with_ip_header,
                               const IpAddress& from) {
  std::size_t offset = 0;
  Reply reply;
  reply.from = from;
  if (with_ip_header) {
    if (size < 20 || (packet[0] >> 4) != 4) return std::nullopt;
    offset = (packet[0] & 0x0F) * 4u;
    // The header's source replaces the caller's from, which counts only when there is no IP
    // header.
    reply.from = address_at(packet + 12, false);
  }
  if (size < offset + 20) return std::nullopt;
  const uint8_t* tcp = packet + offset;
  const uint8_t flags = tcp[13];
  constexpr uint8_t kSyn = 0x02, kReset = 0x04, kAck = 0x10;
  // Reset is tested first and wins over the other bits: 0x14 is reset, 0x04 reset_without_ack,
  // 0x12 syn_ack, and a bare SYN (0x02) or ACK (0x10) is no answer.
  if ((flags & kReset) != 0)
    reply.probe.tcp_answer = (flags & kAck) != 0 ? TcpAnswer::reset : TcpAnswer::reset_without_ack;
  else if ((flags & (kSyn | kAck)) == (kSyn | kAck))
    reply.probe.tcp_answer = TcpAnswer::syn_ack;
  else
    return std::nullopt;
  reply.final_answer = true;
  reply.probe.protocol = Protocol::tcp;
  reply.probe.destination = reply.from;
  // The answer's ports are the probe's, swapped.
  reply.probe.source_port = get16(tcp + 2);
  reply.probe.destination_port = get16(tcp);
  // Read for each kind of answer, but TCP gives this field a meaning only with the ACK flag, so it
  // says nothing for reset_without_ack.
  reply.probe.tcp_acknowledgement = get32(tcp + 8);
  return reply;
}

}  // namespace qelv::net
