#include "wire/json_writer.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "text/utf8.h"

namespace velmora::host {
namespace {

// For each ASCII byte: 0 = written unchanged, 'u' = \uXXXX, otherwise the short escape letter.
constexpr std::array<char, 128> MakeEscapeTable() {
  std::array<char, 128> t{};
  for (int c = 0; c < 0x20; ++c) t[c] = 'u';
  t['\b'] = 'b';
  t['\t'] = 't';
  t['\n'] = 'n';
  t['\f'] = 'f';
  t['\r'] = 'r';
  t['\\'] = '\\';
  for (char c : {'"', '&', '\'', '+', '<', '>', '`'}) t[static_cast<unsigned char>(c)] = 'u';
  t[0x7F] = 'u';
  return t;
}
constexpr auto kEscape = MakeEscapeTable();

void AppendUnitEscape(std::string& out, uint32_t unit) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const char esc[6] = {'\\',
                       'u',
                       kHex[(unit >> 12) & 0xF],
                       kHex[(unit >> 8) & 0xF],
                       kHex[(unit >> 4) & 0xF],
                       kHex[unit & 0xF]};
  out.append(esc, 6);
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view s) {
  out.push_back('"');
  std::size_t pos = 0;
  while (pos < s.size()) {
    // Copy the longest run that needs no escaping in one go.
    std::size_t run = pos;
    while (run < s.size()) {
      const auto c = static_cast<unsigned char>(s[run]);
      if (c >= 0x80 || kEscape[c] != 0) break;
      ++run;
    }
    out.append(s.data() + pos, run - pos);
    pos = run;
    if (pos == s.size()) break;
    const auto c = static_cast<unsigned char>(s[pos]);
    if (c < 0x80) {
      if (kEscape[c] == 'u') {
        AppendUnitEscape(out, c);
      } else {
        out.push_back('\\');
        out.push_back(kEscape[c]);
      }
      ++pos;
      continue;
    }
    const char32_t cp = DecodeUtf8At(s, pos);
    if (cp > 0xFFFF) {
      const uint32_t v = cp - 0x10000;
      AppendUnitEscape(out, 0xD800 + (v >> 10));
      AppendUnitEscape(out, 0xDC00 + (v & 0x3FF));
    } else {
      AppendUnitEscape(out, cp);
    }
  }
  out.push_back('"');
}

void AppendJsonInt(std::string& out, int64_t value) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, r.ptr);
}

void AppendJsonDouble(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out.append("null");
    return;
  }
  if (value == 0) {
    out.append(std::signbit(value) ? "-0" : "0");
    return;
  }
  // Shortest round-trip digits in scientific form: [-]d[.ddd]e(+|-)XX.
  char sci[32];
  const auto r = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific);
  const std::string_view text(sci, r.ptr - sci);
  const std::size_t e_at = text.find('e');
  std::string_view mantissa = text.substr(0, e_at);
  if (mantissa.front() == '-') {
    out.push_back('-');
    mantissa.remove_prefix(1);
  }
  char digits[20];
  int n = 0;
  for (char c : mantissa) {
    if (c != '.') digits[n++] = c;
  }
  std::string_view exponent_text = text.substr(e_at + 1);
  if (exponent_text.front() == '+') exponent_text.remove_prefix(1);
  int exponent = 0;  // value = d.ddd * 10^exponent
  std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);
  const int s = exponent + 1;  // value = 0.dddd * 10^s
  if (s > 17 || s < -3) {
    out.push_back(digits[0]);
    if (n > 1) {
      out.push_back('.');
      out.append(digits + 1, n - 1);
    }
    out.push_back('E');
    out.push_back(exponent < 0 ? '-' : '+');
    const int magnitude = std::abs(exponent);
    if (magnitude < 10) out.push_back('0');
    AppendJsonInt(out, magnitude);
  } else if (s <= 0) {
    out.append("0.");
    out.append(static_cast<std::size_t>(-s), '0');
    out.append(digits, n);
  } else if (n <= s) {
    out.append(digits, n);
    out.append(static_cast<std::size_t>(s - n), '0');
  } else {
    out.append(digits, s);
    out.push_back('.');
    out.append(digits + s, n - s);
  }
}

}  // namespace velmora::host
