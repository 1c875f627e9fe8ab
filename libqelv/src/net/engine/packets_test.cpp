/*
 * Checks the packet builders and parsers on byte vectors in memory, without a socket. Built
 * packets are verified as a receiver would do it, by summing them to 0xFFFF, and a probe wrapped
 * by time_exceeded must come back from parse_icmp4 with the fields it was built from. TCP answers
 * are written byte by byte, since no builder makes them.
 */
#include "net/engine/packets.h"

#include <gtest/gtest.h>

#include <set>

namespace qelv::net {
namespace {

// The text must be a valid address, as the parse result is dereferenced at once.
IpAddress v4(const char* text) { return *parse_server_address(text); }

TEST(Packets, UdpProbeCarriesTheChosenChecksumAndStillVerifies) {
  for (const bool ipv6 : {false, true}) {
    const IpAddress from = ipv6 ? *parse_server_address("2001:db8::1") : v4("192.0.2.1");
    const IpAddress to = ipv6 ? *parse_server_address("2001:db8::9") : v4("198.51.100.7");
    for (const uint16_t checksum : {0x1234, 0x0001, 0xFFFE, 0x8000}) {
      // The odd payload of 11 makes a datagram of 19 bytes, so the last-byte case of ones_sum is
      // covered as well.
      const auto packet = udp_probe(from, to, 33434, 53, 0xAB40, 7, checksum, 11, 0x5A);
      ASSERT_EQ(packet.size(), 19u);
      EXPECT_EQ(packet[6] << 8 | packet[7], checksum);
      // What a receiver checks: the sum over pseudo-header and datagram is all ones.
      EXPECT_EQ(
          ones_sum(packet.data(), packet.size(), pseudo_header_sum(from, to, 17, packet.size())),
          0xFFFF);
    }
  }
}

// The three-byte echo payload cannot hold the payload head, so this covers a message of pattern
// only, and its 11 bytes are again an odd length.
TEST(Packets, TcpSynAndIcmpEchoVerify) {
  const IpAddress from = v4("192.0.2.1"), to = v4("198.51.100.7");
  const auto syn = tcp_syn(from, to, 40000, 80, 0xAB400007, 4, 0);
  EXPECT_EQ(ones_sum(syn.data(), syn.size(), pseudo_header_sum(from, to, 6, syn.size())), 0xFFFF);
  const auto echo = icmp_echo(false, 0xAB40, 33434, 0xAB40, 3, 0, std::nullopt);
  EXPECT_EQ(ones_sum(echo.data(), echo.size()), 0xFFFF);
}

TEST(Packets, EchoRequestsOfOneFlowKeepTheirChecksumAndStillVerify) {
  for (const bool ipv6 : {false, true})
    for (const std::size_t payload : {std::size_t{6}, std::size_t{7}, std::size_t{1472}}) {
      // Collected over the four sequences of one payload size; a checksum that moved with the
      // sequence would leave more than one value in the set.
      std::set<uint16_t> checksums;
      for (const uint16_t sequence : {0, 1, 33434, 0xFFFF}) {
        const auto echo = icmp_echo(ipv6, 0xAB41, sequence, 0xAB40, payload, 0x5A, 0xAB41);
        // The sum with the checksum field zero is the flow's, whatever the sequence.
        std::vector<uint8_t> zeroed = echo;
        zeroed[2] = zeroed[3] = 0;
        EXPECT_EQ(ones_sum(zeroed.data(), zeroed.size()), 0xAB41);
        EXPECT_EQ(echo[8] << 8 | echo[9], 0xAB40);  // the payload head: identity, sequence
        EXPECT_EQ(echo[10] << 8 | echo[11], sequence);
        if (!ipv6) {  // the kernel writes an ICMPv6 checksum
          EXPECT_EQ(ones_sum(echo.data(), echo.size()), 0xFFFF);
          checksums.insert(static_cast<uint16_t>(echo[2] << 8 | echo[3]));
        }
      }
      if (!ipv6) {
        // The operator ~ works on int, so the cast is needed to get the 16-bit 0x54BE.
        EXPECT_EQ(checksums, std::set<uint16_t>{static_cast<uint16_t>(~0xAB41)});
      }
    }
}

// 0x12 is SYN with ACK, 0x14 reset with ACK, 0x04 reset alone; a lone ACK or SYN must give no
// reply.
TEST(Packets, TcpAnswersGiveTheirKindAndAcknowledgement) {
  struct Case {
    uint8_t flags;
    std::optional<TcpAnswer> answer;
  };
  for (const Case& c : std::initializer_list<Case>{{0x12, TcpAnswer::syn_ack},
                                                   {0x14, TcpAnswer::reset},
                                                   {0x04, TcpAnswer::reset_without_ack},
                                                   {0x10, std::nullopt},
                                                   {0x02, std::nullopt}}) {
    std::vector<uint8_t> segment(20, 0);
    segment[0] = 0x00, segment[1] = 80;    // from the probe's destination port
    // 0x829A is 33434; parse_tcp swaps the ports, so this destination comes back as the probe's
    // source port.
    segment[2] = 0x82, segment[3] = 0x9A;  // to its source port, 33434
    segment[8] = 0x25, segment[9] = 0xDE, segment[10] = 0x2C, segment[11] = 0xA1;
    segment[13] = c.flags;
    const IpAddress target = v4("10.3.0.2");
    const auto reply = parse_tcp(segment.data(), segment.size(), false, target);
    ASSERT_EQ(reply.has_value(), c.answer.has_value()) << int{c.flags};
    if (!reply) continue;
    EXPECT_EQ(reply->probe.tcp_answer, *c.answer);
    EXPECT_EQ(reply->probe.tcp_acknowledgement, 0x25DE2CA1u);
    EXPECT_EQ(reply->probe.source_port, 33434);
    EXPECT_EQ(reply->probe.destination_port, 80);
    EXPECT_TRUE(reply->final_answer);
  }
}

// An IPv4 time-exceeded message that quotes `probe` (IP header and the first bytes).
std::vector<uint8_t> time_exceeded(const IpAddress& router, const IpAddress& target,
                                   uint8_t protocol, const std::vector<uint8_t>& probe,
                                   std::size_t quoted) {
  // Outer IP header, ICMP header, quoted IP header, then the quoted bytes of the probe, which may
  // be no more than the probe has. Checksums stay zero, as parse_icmp4 does not look at them.
  std::vector<uint8_t> packet(20 + 8 + 20 + quoted, 0);
  packet[0] = 0x45;
  packet[9] = 1;
  std::copy(router.bytes.begin(), router.bytes.begin() + 4, packet.begin() + 12);
  packet[20] = 11;
  uint8_t* quote = &packet[28];
  quote[0] = 0x45;
  quote[9] = protocol;
  std::copy(target.bytes.begin(), target.bytes.begin() + 4, quote + 16);
  std::copy(probe.begin(), probe.begin() + static_cast<std::ptrdiff_t>(quoted), quote + 20);
  return packet;
}

TEST(Packets, IcmpErrorsGiveBackTheQuotedProbe) {
  const IpAddress router = v4("10.0.0.1"), target = v4("10.9.9.9"), self = v4("10.0.0.2");
  const auto udp = udp_probe(self, target, 33000, 33500, 0xAB40, 33500, 0x1111, 6, 0);
  // Eight bytes are the bare UDP header, where the checksum still comes through but the payload
  // head does not; the full datagram gives both.
  for (const std::size_t quoted : {std::size_t{8}, udp.size()}) {
    const auto packet = time_exceeded(router, target, 17, udp, quoted);
    const auto reply = parse_icmp4(packet.data(), packet.size());
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->from, router);
    EXPECT_FALSE(reply->final_answer);
    EXPECT_EQ(reply->probe.destination, target);
    EXPECT_EQ(reply->probe.source_port, 33000);
    EXPECT_EQ(reply->probe.destination_port, 33500);
    EXPECT_EQ(reply->probe.udp_checksum, 0x1111);
    EXPECT_EQ(reply->probe.has_payload_head, quoted > 8);
    if (quoted > 8) {
      EXPECT_EQ(reply->probe.payload_sequence, 33500);
    }
  }
  const auto syn = tcp_syn(self, target, 40000, 80, 0xAB400007, 0, 0);
  // Eight bytes of TCP reach the ports and the sequence number but not the acknowledgement or the
  // flags.
  const auto packet = time_exceeded(router, target, 6, syn, 8);
  const auto reply = parse_icmp4(packet.data(), packet.size());
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->probe.tcp_sequence, 0xAB400007u);
  // Too short a quote is no reply of ours.
  const auto cut = time_exceeded(router, target, 17, udp, 4);
  // Four bytes after a complete quoted IP header pass the length checks of parse_icmp4 itself;
  // quoted_probe is what refuses them, needing eight.
  EXPECT_FALSE(parse_icmp4(cut.data(), cut.size()));
}

}  // namespace
}  // namespace qelv::net
