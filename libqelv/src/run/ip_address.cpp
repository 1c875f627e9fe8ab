/*
 * Converts addresses between text and bytes with the C library and reduces IPv4-mapped IPv6
 * addresses to plain IPv4.
 */
#include "run/ip_address.h"

#include <arpa/inet.h>

#include <algorithm>

#include "run/utf8.h"

namespace qelv {

std::string IpAddress::to_string() const {
  char text[INET6_ADDRSTRLEN] = {};
  inet_ntop(family, bytes.data(), text, sizeof text);
  return text;
}

IpAddress IpAddress::unmapped() const {
  static constexpr std::array<uint8_t, 12> kMappedPrefix{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
  if (family != AF_INET6 || !std::equal(kMappedPrefix.begin(), kMappedPrefix.end(), bytes.begin()))
    return *this;
  // Starts as AF_INET with zeroed bytes, so the result compares equal to the same address parsed
  // from its dotted form.
  IpAddress v4;
  std::copy(bytes.begin() + 12, bytes.end(), v4.bytes.begin());
  return v4;
}

std::optional<IpAddress> parse_server_address(const char* text) {
  if (text == nullptr || !is_valid_utf8(text)) return std::nullopt;
  // inet_pton takes exactly the plain forms: no zone, port, brackets or blanks.
  IpAddress address;
  if (inet_pton(AF_INET, text, address.bytes.data()) == 1) return address;
  // The second attempt fills all 16 bytes; only the family has to be switched first.
  address.family = AF_INET6;
  if (inet_pton(AF_INET6, text, address.bytes.data()) == 1) return address;
  return std::nullopt;
}

}  // namespace qelv
