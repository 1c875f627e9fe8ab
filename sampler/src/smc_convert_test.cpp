/*
 * Checks convert with a table of type codes, bytes and expected results, covering good values,
 * wrong lengths and types that fall through to SmcUnknown. The table relies on equality between
 * results, so the NaN case, which never equals itself, has a test of its own.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "four_cc.h"
#include "smc_value.h"

namespace sampler {
namespace {

struct Case {
  const char* type;
  std::vector<uint8_t> bytes;
  ConvertResult expected;
};

// Returns an SmcValue so that rows can use it directly as the expected ConvertResult, next to
// SizeMismatch.
SmcValue unknown(std::vector<uint8_t> bytes) { return SmcUnknown{std::move(bytes)}; }

// Fixed-point rows divide by two to the last digit: "fpe2" with 00 64 is 100 / 4 = 25, and "spa5"
// with 80 00 is -32768 / 32 = -1024, its a standing for 10 integer bits.
TEST(Convert, TypeTable) {
  const Case cases[] = {
      {"flt ", {0x00, 0x00, 0x48, 0x42}, SmcValue{SmcFloat{50.0f}}},
      {"flt ", {0x00, 0x00}, SizeMismatch{}},
      {"sp78", {0x32, 0x80}, SmcValue{SmcFloat{50.5f}}},
      {"sp78", {0xFF, 0x00}, SmcValue{SmcFloat{-1.0f}}},
      {"sp78", {0x32}, SizeMismatch{}},
      {"spa5", {0x80, 0x00}, SmcValue{SmcFloat{-1024.0f}}},
      {"fpe2", {0x00, 0x64}, SmcValue{SmcFloat{25.0f}}},
      {"fp88", {0x01, 0x80}, SmcValue{SmcFloat{1.5f}}},
      {"fp88", {0xFF, 0xFF}, SmcValue{SmcFloat{65535.0f / 256.0f}}},
      {"fp88", {0x01, 0x80, 0x00}, SizeMismatch{}},
      {"fp87", {0x01, 0x80}, unknown({0x01, 0x80})},
      {"spF0", {0x01, 0x80}, unknown({0x01, 0x80})},  // upper-case F is not a digit
      {"flag", {}, SmcValue{SmcFlag{false}}},
      {"flag", {0x00, 0x01}, SmcValue{SmcFlag{false}}},
      {"flag", {0x02}, SmcValue{SmcFlag{true}}},
      {"ui8 ", {0xFF}, SmcValue{SmcUint{255}}},
      {"ui16", {0x01, 0x02}, SmcValue{SmcUint{258}}},
      {"ui32", {0x01, 0x02, 0x03, 0x04}, SmcValue{SmcUint{0x01020304}}},
      {"ui64", {0xFF, 0, 0, 0, 0, 0, 0, 1}, SmcValue{SmcUint{0xFF00000000000001ull}}},
      {"ui16", {0x01}, SizeMismatch{}},
      {"si8 ", {0xFF}, SmcValue{SmcInt{-1}}},
      {"si16", {0x80, 0x00}, SmcValue{SmcInt{-32768}}},
      {"si32", {0x7F, 0xFF, 0xFF, 0xFF}, SmcValue{SmcInt{2147483647}}},
      {"si64", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE}, SmcValue{SmcInt{-2}}},
      {"si32", {0xFF, 0xFF}, SizeMismatch{}},
      {"hex_", {0x12, 0x34}, SmcValue{SmcUint{4660}}},
      {"hex_", {0xAB}, SmcValue{SmcUint{0xAB}}},
      {"hex_", {0x12, 0x34, 0x56}, unknown({0x12, 0x34, 0x56})},
      {"hex_", {}, unknown({})},
      {"ch8*", {'a', 'b', 0, 'c'}, SmcValue{SmcStr{"ab"}}},
      {"ch8*", {'a', 0xFF}, SmcValue{SmcStr{"a\xEF\xBF\xBD"}}},
      {"ch8*", {}, SmcValue{SmcStr{""}}},
      {"{rev", {1, 2}, unknown({1, 2})},
  };
  for (const auto& c : cases) {
    const uint32_t type = four_cc(c.type[0], c.type[1], c.type[2], c.type[3]);
    EXPECT_EQ(convert(c.bytes, type), c.expected) << c.type << " with " << c.bytes.size();
  }
}

TEST(Convert, FloatBytesAreNotSwapped) {
  // On a little-endian host these bytes form 0x7FC00000, a quiet NaN. Swapped they would be
  // 0x0000C07F, a tiny finite number, and the check would fail.
  const uint8_t nan_bytes[] = {0x00, 0x00, 0xC0, 0x7F};
  const auto r = convert(nan_bytes, four_cc("flt "));
  EXPECT_TRUE(std::isnan(std::get<SmcFloat>(std::get<SmcValue>(r)).value));
}

}  // namespace
}  // namespace sampler
