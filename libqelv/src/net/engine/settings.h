// What a tracer is built from: the target, the probe kind and strategy, the TTL range,
// the port setting and the fixed timing of rounds.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "run/ip_address.h"

namespace qelv::net {

enum class Protocol { icmp, udp, tcp };
enum class PrivilegeMode { privileged, unprivileged };
enum class Strategy { classic, paris, dublin };

// Which ports the probes keep fixed; with neither, UDP and TCP have nothing to aim at.
struct PortSetting {
  std::optional<uint16_t> source;
  std::optional<uint16_t> destination;
  bool none() const { return !source && !destination; }
  bool operator==(const PortSetting&) const = default;
};

struct TracerSettings {
  IpAddress target;
  Protocol protocol = Protocol::icmp;
  PrivilegeMode privilege = PrivilegeMode::privileged;
  Strategy strategy = Strategy::classic;
  uint8_t first_ttl = 1;
  uint8_t max_ttl = 30;
  uint16_t packet_size = 0;  // whole IP packet; 0: the smallest probe of the protocol
  PortSetting ports;
  uint32_t max_rounds = 0;  // 0: no limit
  std::chrono::milliseconds read_timeout{10};
  std::chrono::milliseconds tcp_connect_timeout{1000};
  std::chrono::milliseconds grace_period{100};
  std::chrono::milliseconds min_round_duration{1000};
  std::chrono::milliseconds max_round_duration{1000};
  uint32_t max_inflight = 24;
  uint16_t initial_sequence = 33434;
  uint16_t trace_identifier = 0;  // 0: the tracer derives its own
  uint8_t payload_pattern = 0;
  uint8_t tos = 0;
  bool icmp_extensions = false;
  uint32_t samples_per_hop = 256;
  uint32_t flows = 64;  // Dublin flows at most
};

// The largest whole probe packet; past it the probe would not cross an Ethernet link.
inline constexpr uint16_t kMaxPacketSize = 1500;

// The payload head of a UDP probe and of a Paris or Dublin echo request: the tracer's
// identity, the probe's sequence and a word that sets the checksum.
inline constexpr std::size_t kPayloadHead = 6;

// The smallest whole packet a probe of this kind fits in: IP header, probe header and
// the payload head where the probe needs one.
uint16_t min_packet_size(Protocol protocol, Strategy strategy, bool ipv6);

// Why a tracer cannot be built from these settings, or nullptr when it can.
const char* settings_fault(const TracerSettings& settings);

}  // namespace qelv::net
