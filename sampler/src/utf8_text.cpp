/*
 * Walks UTF-8 text one decoded character at a time to validate it, repair it, or cut it at white
 * space. The loops rely on each decode step consuming at least one byte, even for invalid input.
 * Trimming and splitting return views into the caller's text, which must outlive them.
 */
#include "utf8_text.h"

#include <cstdint>

namespace sampler {
namespace {

// Lies above U+10FFFF, so no decoded character can equal it, and it does not count as white space.
constexpr char32_t kInvalid = 0xFFFFFFFF;

struct Decoded {
  char32_t code_point;  // kInvalid for an invalid sequence
  size_t length;        // bytes consumed, at least 1
};

// Decodes one character at `pos`. An invalid sequence consumes its maximal valid prefix
// (at least one byte), the usual rule for replacement characters.
Decoded decode(std::string_view s, size_t pos) {
  const auto b0 = static_cast<uint8_t>(s[pos]);
  if (b0 < 0x80) return {b0, 1};
  size_t need;
  uint8_t low = 0x80, high = 0xBF;
  char32_t cp;
  // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    cp = b0 & 0x0F;
    // A smaller second byte would encode a value below U+0800, which fits in two bytes.
    if (b0 == 0xE0) low = 0xA0;
    if (b0 == 0xED) high = 0x9F;  // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    cp = b0 & 0x07;
    if (b0 == 0xF0) low = 0x90;
    if (b0 == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return {kInvalid, 1};
  }
  size_t len = 1;
  for (size_t i = 0; i < need; ++i) {
    if (pos + len >= s.size()) return {kInvalid, len};
    const auto b = static_cast<uint8_t>(s[pos + len]);
    // The offending byte is not counted, so it is decoded afresh: E2 82 FF yields an invalid
    // length of 2, then one of 1.
    if (b < low || b > high) return {kInvalid, len};
    // The narrowed range applies to the second byte alone.
    low = 0x80;
    high = 0xBF;
    // For E2 82 AC, cp goes 0x2, 0x82, 0x20AC.
    cp = (cp << 6) | (b & 0x3F);
    ++len;
  }
  return {cp, len};
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  for (size_t pos = 0; pos < bytes.size();) {
    const Decoded d = decode(bytes, pos);
    if (d.code_point == kInvalid) return false;
    pos += d.length;
  }
  return true;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (size_t pos = 0; pos < bytes.size();) {
    const Decoded d = decode(bytes, pos);
    if (d.code_point == kInvalid)
      out += "\xEF\xBF\xBD";
    else
      out.append(bytes.substr(pos, d.length));
    pos += d.length;
  }
  return out;
}

bool is_unicode_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string_view trim_white_space(std::string_view text) {
  size_t begin = 0;
  while (begin < text.size()) {
    const Decoded d = decode(text, begin);
    if (!is_unicode_white_space(d.code_point)) break;
    begin += d.length;
  }
  size_t end = text.size();
  while (end > begin) {
    size_t start = end - 1;
    while (start > begin && (static_cast<uint8_t>(text[start]) & 0xC0) == 0x80) --start;
    const Decoded d = decode(text, start);
    // The character must end exactly at `end`; otherwise stray bytes follow it and trimming stops.
    if (start + d.length != end || !is_unicode_white_space(d.code_point)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

std::vector<std::string_view> split_white_space(std::string_view text) {
  std::vector<std::string_view> tokens;
  size_t token_start = 0;
  bool in_token = false;
  for (size_t pos = 0; pos < text.size();) {
    const Decoded d = decode(text, pos);
    const bool space = is_unicode_white_space(d.code_point);
    // Closes a token at the first space after it, so runs of white space add no empty tokens.
    if (space && in_token) tokens.push_back(text.substr(token_start, pos - token_start));
    if (!space && !in_token) token_start = pos;
    in_token = !space;
    pos += d.length;
  }
  if (in_token) tokens.push_back(text.substr(token_start));
  return tokens;
}

}  // namespace sampler
