#include "text/utf8.h"

#include <cstdint>

namespace velmora::host {
namespace {

// Bounds of the second byte of a multi-byte sequence, by lead byte; the others are 80..BF.
// These ranges exclude overlong forms, surrogates and values above U+10FFFF, which is what
// makes the "maximal subpart" rule come out right.
struct LeadInfo {
  int length;
  uint8_t second_low;
  uint8_t second_high;
};

LeadInfo LeadOf(uint8_t b) {
  if (b >= 0xC2 && b <= 0xDF) return {2, 0x80, 0xBF};
  if (b == 0xE0) return {3, 0xA0, 0xBF};
  if (b >= 0xE1 && b <= 0xEC) return {3, 0x80, 0xBF};
  if (b == 0xED) return {3, 0x80, 0x9F};
  if (b >= 0xEE && b <= 0xEF) return {3, 0x80, 0xBF};
  if (b == 0xF0) return {4, 0x90, 0xBF};
  if (b >= 0xF1 && b <= 0xF3) return {4, 0x80, 0xBF};
  if (b == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

// Decodes one sequence at `pos`; false for an ill-formed one, with `pos` past its maximal
// subpart (at least one byte).
bool DecodeOne(std::string_view bytes, std::size_t& pos, char32_t& cp) {
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  const std::size_t n = bytes.size();
  const uint8_t lead = p[pos];
  if (lead < 0x80) {
    ++pos;
    cp = lead;
    return true;
  }
  const LeadInfo info = LeadOf(lead);
  if (info.length == 0) {
    ++pos;
    return false;
  }
  cp = lead & (0xFF >> (info.length + 1));
  std::size_t i = pos + 1;
  for (int k = 1; k < info.length; ++k, ++i) {
    const uint8_t low = k == 1 ? info.second_low : 0x80;
    const uint8_t high = k == 1 ? info.second_high : 0xBF;
    if (i >= n || p[i] < low || p[i] > high) {
      pos = i;  // the maximal subpart ends before the offending byte
      return false;
    }
    cp = (cp << 6) | (p[i] & 0x3F);
  }
  pos = i;
  return true;
}

}  // namespace

char32_t DecodeUtf8At(std::string_view bytes, std::size_t& pos) {
  char32_t cp;
  return DecodeOne(bytes, pos, cp) ? cp : kReplacementCharacter;
}

bool IsValidUtf8(std::string_view bytes) {
  std::size_t pos = 0;
  char32_t cp;
  while (pos < bytes.size()) {
    if (static_cast<uint8_t>(bytes[pos]) < 0x80) {
      ++pos;
    } else if (!DecodeOne(bytes, pos, cp)) {
      return false;
    }
  }
  return true;
}

std::string DecodeUtf8Lossy(std::string_view bytes) {
  if (IsValidUtf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + 16);
  std::size_t pos = 0;
  while (pos < bytes.size()) AppendUtf8(out, DecodeUtf8At(bytes, pos));
  return out;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = kReplacementCharacter;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::size_t Utf16Length(std::string_view utf8) {
  std::size_t units = 0;
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    if (static_cast<uint8_t>(utf8[pos]) < 0x80) {
      ++pos;
      ++units;
      continue;
    }
    units += DecodeUtf8At(utf8, pos) > 0xFFFF ? 2 : 1;
  }
  return units;
}

}  // namespace velmora::host
