// The transports a DNS run may use, with their keywords and ports.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qelv::dns {

enum class TransportKind { Udp, Tcp, Tls, Https, Quic };

struct Transport {
  std::string keyword;  // as the caller wrote it; the records show it
  TransportKind kind;
  uint16_t port;
};

// The transport of a keyword after lower-casing it; only the exact keywords count.
std::optional<TransportKind> transport_from_keyword(std::string_view keyword);
uint16_t default_port(TransportKind kind);

}  // namespace qelv::dns
