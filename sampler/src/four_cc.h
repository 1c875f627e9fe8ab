// Four-character codes: four ASCII characters packed into 32 bits, first character in
// the most significant byte ("PCPG" is 0x50435047). SMC keys and data types use them.
#pragma once

#include <cstdint>
#include <string>

namespace sampler {

constexpr uint32_t four_cc(char a, char b, char c, char d) {
  return (uint32_t{static_cast<uint8_t>(a)} << 24) | (uint32_t{static_cast<uint8_t>(b)} << 16) |
         (uint32_t{static_cast<uint8_t>(c)} << 8) | uint32_t{static_cast<uint8_t>(d)};
}

constexpr uint32_t four_cc(const char (&text)[5]) {
  return four_cc(text[0], text[1], text[2], text[3]);
}

inline std::string four_cc_text(uint32_t code) {
  return {static_cast<char>(code >> 24), static_cast<char>(code >> 16),
          static_cast<char>(code >> 8), static_cast<char>(code)};
}

static_assert(four_cc("PCPG") == 0x50435047);

}  // namespace sampler
