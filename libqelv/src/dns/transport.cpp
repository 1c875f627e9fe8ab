/*
 * Maps user-written keywords to transport kinds, and kinds to their standard ports.
 */
#include "dns/transport.h"

#include <cctype>

namespace qelv::dns {

std::optional<TransportKind> transport_from_keyword(std::string_view keyword) {
  std::string lower(keyword);
  // tolower is undefined for negative values, which a plain char above 127 may have, hence the
  // cast; "DoT" becomes "dot" and yields Tls.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower == "udp") return TransportKind::Udp;
  if (lower == "tcp") return TransportKind::Tcp;
  if (lower == "dot") return TransportKind::Tls;
  if (lower == "doh") return TransportKind::Https;
  if (lower == "doq") return TransportKind::Quic;
  return std::nullopt;
}

uint16_t default_port(TransportKind kind) {
  switch (kind) {
    case TransportKind::Udp:
    case TransportKind::Tcp:
      return 53;
    case TransportKind::Tls:
    case TransportKind::Quic:
      return 853;
    case TransportKind::Https:
      return 443;
  }
  // Reached only by a value outside the enumerators.
  return 53;
}

}  // namespace qelv::dns
