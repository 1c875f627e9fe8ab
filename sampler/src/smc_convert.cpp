/*
 * Decodes the raw bytes of an SMC key according to its four-character type code. convert tries the
 * type families in turn and returns at the first match: numbers and flags become typed values, a
 * known type with the wrong length gives SizeMismatch, and the rest keep their bytes as
 * SmcUnknown. Integers and fixed-point values are big-endian, while "flt " is copied in the host's
 * byte order.
 */
#include <cstring>
#include <optional>

#include "four_cc.h"
#include "smc_value.h"
#include "utf8_text.h"

namespace sampler {
namespace {

// The third and fourth characters of "fp"/"sp" types: lower-case hexadecimal only;
// anything else counts as 0.
unsigned type_digit(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
  return 0;
}

uint64_t big_endian(std::span<const uint8_t> bytes) {
  uint64_t v = 0;
  for (const uint8_t b : bytes) v = (v << 8) | b;
  return v;
}

int64_t big_endian_signed(std::span<const uint8_t> bytes) {
  const uint64_t raw = big_endian(bytes);
  const unsigned bits = static_cast<unsigned>(bytes.size() * 8);
  if (bits == 64) return static_cast<int64_t>(raw);
  // Flipping the sign bit and subtracting it extends the sign: 0xFE gives 254 ^ 128 = 126, then
  // 126 - 128 = -2. An empty span would make the shift count wrap; convert checks the width first.
  const uint64_t sign = uint64_t{1} << (bits - 1);
  return static_cast<int64_t>((raw ^ sign) - sign);
}

std::optional<size_t> integer_width(uint32_t type) {
  switch (type) {
    case four_cc("ui8 "):
    case four_cc("si8 "):
      return 1;
    case four_cc("ui16"):
    case four_cc("si16"):
      return 2;
    case four_cc("ui32"):
    case four_cc("si32"):
      return 4;
    case four_cc("ui64"):
    case four_cc("si64"):
      return 8;
    default:
      return std::nullopt;
  }
}

// Builds the result in place: moving a nested variant trips a false uninitialised-use
// warning in GCC 12 under the sanitizers.
template <class T, class... Args>
ConvertResult make(Args&&... args) {
  return ConvertResult(std::in_place_index<0>, std::in_place_type<T>, std::forward<Args>(args)...);
}

ConvertResult unknown(std::span<const uint8_t> bytes) {
  return make<SmcUnknown>(std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

}  // namespace

ConvertResult convert(std::span<const uint8_t> bytes, uint32_t data_type) {
  const size_t n = bytes.size();
  const std::string type = four_cc_text(data_type);

  if (data_type == four_cc("flt ")) {
    if (n != 4) return SizeMismatch{};
    float value;
    std::memcpy(&value, bytes.data(), 4);
    return make<SmcFloat>(value);
  }
  if ((type[0] == 'f' || type[0] == 's') && type[1] == 'p') {
    const bool is_signed = type[0] == 's';
    const unsigned x = type_digit(type[2]);
    const unsigned y = type_digit(type[3]);
    // The digits count integer and fraction bits, and must fill 16 bits, less one for the sign in
    // "sp" types. This comes before the length check, so bad digits give SmcUnknown at any length.
    if (x + y != (is_signed ? 15u : 16u)) return unknown(bytes);
    if (n != 2) return SizeMismatch{};
    // For "sp78", bytes 32 80 are 12928, and 12928 / 2^8 = 50.5.
    const float divisor = static_cast<float>(1u << y);
    const float raw = is_signed ? static_cast<float>(static_cast<int16_t>(big_endian(bytes)))
                                : static_cast<float>(static_cast<uint16_t>(big_endian(bytes)));
    return make<SmcFloat>(raw / divisor);
  }
  // No length is enforced: an empty flag is false and bytes after the first are ignored.
  if (data_type == four_cc("flag")) return make<SmcFlag>(n >= 1 && bytes[0] != 0);
  if (const auto width = integer_width(data_type)) {
    if (n != *width) return SizeMismatch{};
    if (type[0] == 'u') return make<SmcUint>(big_endian(bytes));
    return make<SmcInt>(big_endian_signed(bytes));
  }
  if (data_type == four_cc("hex_")) {
    if (n == 1 || n == 2 || n == 4 || n == 8) return make<SmcUint>(big_endian(bytes));
    return unknown(bytes);
  }
  if (data_type == four_cc("ch8*")) {
    size_t end = 0;
    while (end < n && bytes[end] != 0) ++end;
    return make<SmcStr>(
        utf8_lossy(std::string_view(reinterpret_cast<const char*>(bytes.data()), end)));
  }
  return unknown(bytes);
}

}  // namespace sampler
