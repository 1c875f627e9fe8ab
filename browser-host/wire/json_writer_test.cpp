#include "wire/json_writer.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace velmora::host {
namespace {

std::string Double(double v) {
  std::string out;
  AppendJsonDouble(out, v);
  return out;
}

std::string String(std::string_view s) {
  std::string out;
  AppendJsonString(out, s);
  return out;
}

TEST(JsonWriterTest, DoubleLayout) {
  const std::pair<double, const char*> cases[] = {
      {0.0, "0"},
      {-0.0, "-0"},
      {3.0, "3"},
      {-3.0, "-3"},
      {12.5, "12.5"},
      {0.1, "0.1"},
      {0.25, "0.25"},
      {0.0001, "0.0001"},
      {0.00012, "0.00012"},
      {0.00001, "1E-05"},
      {9.9e-05, "9.9E-05"},
      {2.5e-07, "2.5E-07"},
      {-2.5e-07, "-2.5E-07"},
      {5e-324, "5E-324"},
      {1e15, "1000000000000000"},
      {1e16, "10000000000000000"},
      {99999999999999984.0, "99999999999999980"},  // shortest digits, then zero-padded
      {1e17, "1E+17"},
      {1.2345678901234568e17, "1.2345678901234568E+17"},
      {1.5e20, "1.5E+20"},
      {1e300, "1E+300"},
      {1.7976931348623157e308, "1.7976931348623157E+308"},
      {4294967295.0, "4294967295"},
      {443.0, "443"},
      {123456.789, "123456.789"},
      {0.1 + 0.2, "0.30000000000000004"},
  };
  for (const auto& [value, want] : cases) EXPECT_EQ(Double(value), want) << value;
}

TEST(JsonWriterTest, DoublesReadBackExactly) {
  std::mt19937_64 rng(42);
  for (int i = 0; i < 20000; ++i) {
    double v;
    const uint64_t bits = rng();
    std::memcpy(&v, &bits, sizeof v);
    if (!std::isfinite(v)) continue;
    const std::string text = Double(v);
    double back = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), back);
    ASSERT_EQ(r.ec, std::errc()) << text;
    ASSERT_EQ(r.ptr, text.data() + text.size()) << text;
    ASSERT_EQ(std::memcmp(&v, &back, sizeof v), 0) << text;
  }
}

TEST(JsonWriterTest, NonFiniteDoublesAreNeverInvalidJson) {
  EXPECT_EQ(Double(std::numeric_limits<double>::quiet_NaN()), "null");
  EXPECT_EQ(Double(std::numeric_limits<double>::infinity()), "null");
}

TEST(JsonWriterTest, Escaping) {
  const std::pair<std::string, const char*> cases[] = {
      {"plain text 0-9 A-Z a-z", R"("plain text 0-9 A-Z a-z")"},
      {"/ ! # $ % ( ) * , - . : ; = ? @ [ ] ^ _ { | } ~",
       R"("/ ! # $ % ( ) * , - . : ; = ? @ [ ] ^ _ { | } ~")"},
      {"&", R"("\u0026")"},
      {"\"", R"("\u0022")"},
      {"+", R"("\u002B")"},
      {"<>", R"("\u003C\u003E")"},
      {"'", R"("\u0027")"},
      {"`", R"("\u0060")"},
      {"\\", R"("\\")"},
      {"\x7F", R"("\u007F")"},
      {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {std::string("\0\x01\x1F", 3), R"("\u0000\u0001\u001F")"},
      {"\xC3\xA9", R"("\u00E9")"},                  // e-acute
      {"\xE2\x82\xAC", R"("\u20AC")"},              // euro sign
      {"\xEF\xBB\xBF", R"("\uFEFF")"},              // a byte-order mark inside a text
      {"\xF0\x9F\x98\x80", R"("\uD83D\uDE00")"},    // an emoji: its surrogate pair
      {"\xC3\x28", R"("\uFFFD(")"},                 // ill-formed UTF-8
      {"\xED\xA0\x80", R"("\uFFFD\uFFFD\uFFFD")"},  // an encoded surrogate
      {"", R"("")"},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(String(text), want) << text;
}

TEST(JsonWriterTest, OneHundredAccentedLettersTakeSixHundredBytes) {
  std::string text;
  for (int i = 0; i < 100; ++i) text += "\xC3\xA9";
  EXPECT_EQ(String(text).size(), 600u + 2u);
}

TEST(JsonWriterTest, Integers) {
  std::string out;
  for (int64_t v : {int64_t{0}, int64_t{-1}, int64_t{2147483647}, INT64_MIN}) {
    AppendJsonInt(out, v);
    out += ' ';
  }
  EXPECT_EQ(out, "0 -1 2147483647 -9223372036854775808 ");
}

}  // namespace
}  // namespace velmora::host
