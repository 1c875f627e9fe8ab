#include "text/guid.h"

#include <array>
#include <cstdint>

#include "text/utf8.h"

namespace velmora::host {
namespace {

// White space as the GUID forms allow it around the text: the Unicode White_Space set.
bool IsWhiteSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string_view TrimWhiteSpace(std::string_view s) {
  // Leading: decode forward.
  std::size_t begin = 0;
  while (begin < s.size()) {
    std::size_t next = begin;
    if (!IsWhiteSpace(DecodeUtf8At(s, next))) break;
    begin = next;
  }
  s.remove_prefix(begin);
  // Trailing: step back over one code point at a time (continuation bytes are 10xxxxxx).
  while (!s.empty()) {
    std::size_t start = s.size() - 1;
    while (start > 0 && s.size() - start < 4 && (static_cast<uint8_t>(s[start]) & 0xC0) == 0x80) {
      --start;
    }
    std::size_t next = start;
    const char32_t c = DecodeUtf8At(s, next);
    if (next != s.size() || !IsWhiteSpace(c)) break;
    s.remove_suffix(s.size() - start);
  }
  return s;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

using Bytes = std::array<uint8_t, 16>;

// Exactly 32 hex digits into 16 bytes, in text order.
bool ParseDigits(std::string_view digits, Bytes& out) {
  if (digits.size() != 32) return false;
  for (std::size_t i = 0; i < 16; ++i) {
    const int hi = HexValue(digits[2 * i]);
    const int lo = HexValue(digits[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    out[i] = static_cast<uint8_t>(hi << 4 | lo);
  }
  return true;
}

bool ParseHyphenated(std::string_view s, Bytes& out) {
  if (s.size() != 36 || s[8] != '-' || s[13] != '-' || s[18] != '-' || s[23] != '-') return false;
  std::string digits;
  digits.reserve(32);
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (i != 8 && i != 13 && i != 18 && i != 23) digits.push_back(s[i]);
  }
  return ParseDigits(digits, out);
}

// One "0x" number of 1 to `max_digits` digits at `pos`, followed by `terminator`.
bool ParseHexField(std::string_view s, std::size_t& pos, int max_digits, char terminator,
                   uint32_t& value) {
  if (pos + 2 > s.size() || s[pos] != '0' || (s[pos + 1] != 'x' && s[pos + 1] != 'X')) {
    return false;
  }
  pos += 2;
  int digits = 0;
  value = 0;
  while (pos < s.size() && HexValue(s[pos]) >= 0) {
    if (++digits > max_digits) return false;
    value = value << 4 | static_cast<uint32_t>(HexValue(s[pos]));
    ++pos;
  }
  if (digits == 0 || pos >= s.size() || s[pos] != terminator) return false;
  ++pos;
  return true;
}

bool ParseHexStructure(std::string_view s, Bytes& out) {
  if (s.size() < 2 || s.front() != '{' || s.back() != '}') return false;
  std::size_t pos = 1;
  uint32_t a, b, c;
  if (!ParseHexField(s, pos, 8, ',', a) || !ParseHexField(s, pos, 4, ',', b) ||
      !ParseHexField(s, pos, 4, ',', c)) {
    return false;
  }
  if (pos >= s.size() || s[pos] != '{') return false;
  ++pos;
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(a >> (24 - 8 * i));
  out[4] = static_cast<uint8_t>(b >> 8);
  out[5] = static_cast<uint8_t>(b);
  out[6] = static_cast<uint8_t>(c >> 8);
  out[7] = static_cast<uint8_t>(c);
  for (int i = 0; i < 8; ++i) {
    uint32_t byte;
    if (!ParseHexField(s, pos, 2, i < 7 ? ',' : '}', byte)) return false;
    out[8 + i] = static_cast<uint8_t>(byte);
  }
  return pos + 1 == s.size();  // only the outer closing brace remains
}

std::string Canonical(const Bytes& b) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out.push_back(kHex[b[i] >> 4]);
    out.push_back(kHex[b[i] & 0xF]);
  }
  return out;
}

}  // namespace

std::optional<std::string> ParseGuid(std::string_view text) {
  const std::string_view s = TrimWhiteSpace(text);
  Bytes bytes{};
  bool ok = false;
  if (s.size() == 32) {
    ok = ParseDigits(s, bytes);
  } else if (s.size() == 36) {
    ok = ParseHyphenated(s, bytes);
  } else if (s.size() == 38 &&
             ((s.front() == '{' && s.back() == '}') || (s.front() == '(' && s.back() == ')'))) {
    ok = ParseHyphenated(s.substr(1, 36), bytes);
  }
  if (!ok && s.size() > 38 && s.front() == '{') ok = ParseHexStructure(s, bytes);
  if (!ok) return std::nullopt;
  return Canonical(bytes);
}

}  // namespace velmora::host
