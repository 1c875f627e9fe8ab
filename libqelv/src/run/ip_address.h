// An IPv4 or IPv6 address as the runs take it from their callers: parsed from a plain
// address literal, compared by family and bytes, and written in its standard text form.
#pragma once

#include <sys/socket.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace qelv {

struct IpAddress {
  int family = AF_INET;             // AF_INET or AF_INET6
  std::array<uint8_t, 16> bytes{};  // IPv4 in the first 4 bytes, the rest zero

  bool is_v4() const { return family == AF_INET; }
  std::size_t size() const { return is_v4() ? 4 : 16; }
  bool operator==(const IpAddress&) const = default;

  // Dotted decimal for IPv4, the RFC 5952 form for IPv6.
  std::string to_string() const;

  // The IPv4 address an IPv4-mapped IPv6 address (::ffff:a.b.c.d) stands for; any other
  // address unchanged.
  IpAddress unmapped() const;
};

// A plain IPv4 dotted quad or IPv6 text address: valid UTF-8, no port, brackets, zone or
// blanks.
std::optional<IpAddress> parse_server_address(const char* text);

}  // namespace qelv
