#include "text/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace velmora::host {
namespace {

const std::string kFffd = "\xEF\xBF\xBD";

TEST(Utf8Test, OneReplacementPerMaximalIllFormedSubsequence) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "plain"},
      {"caf\xC3\xA9 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xF0\x9F\x98\x80"},
      {"\xEF\xBF\xBD", kFffd},    // U+FFFD itself is fine
      {"\xC3\x28", kFffd + "("},  // lead byte, then no continuation
      {"\xC3", kFffd},            // cut at the end
      {"\xE2\x82", kFffd},        // one truncated sequence, one U+FFFD
      {"\xE2\x82x", kFffd + "x"},
      {"\xF0\x9F\x98", kFffd},
      {"\x80", kFffd},  // lone continuation
      {"\x80\x80", kFffd + kFffd},
      {"\xC0\xAF", kFffd + kFffd},                          // overlong: C0 is never a lead
      {"\xE0\x80\xAF", kFffd + kFffd + kFffd},              // overlong three-byte form
      {"\xED\xA0\x80", kFffd + kFffd + kFffd},              // an encoded surrogate
      {"\xF4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd},  // above U+10FFFF
      {"\xF5", kFffd},
      {"\xFF", kFffd},
      {"a\xF1\x80\x80\xE1\x80\xC2"
       "b",
       "a" + kFffd + kFffd + kFffd + "b"},
  };
  for (const auto& [in, want] : cases) {
    EXPECT_EQ(DecodeUtf8Lossy(in), want) << testing::PrintToString(in);
    EXPECT_EQ(IsValidUtf8(in), in == want) << testing::PrintToString(in);
  }
}

TEST(Utf8Test, LengthInUtf16CodeUnits) {
  EXPECT_EQ(Utf16Length(""), 0u);
  EXPECT_EQ(Utf16Length("abc"), 3u);
  EXPECT_EQ(Utf16Length("\xC3\xA9"), 1u);
  EXPECT_EQ(Utf16Length("\xE2\x82\xAC"), 1u);
  EXPECT_EQ(Utf16Length("\xF0\x9F\x98\x80"), 2u);
  std::string emoji64;
  for (int i = 0; i < 64; ++i) emoji64 += "\xF0\x9F\x98\x80";
  EXPECT_EQ(Utf16Length(emoji64), 128u);
  EXPECT_EQ(Utf16Length("\xC3\x28"), 2u);  // as the replaced text would count
}

TEST(Utf8Test, AppendUtf8EncodesAndReplacesTheUnencodable) {
  std::string out;
  for (char32_t c : {U'A', U'\u00E9', U'\u20AC', U'\U0001F600'}) AppendUtf8(out, c);
  EXPECT_EQ(out, "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
  out.clear();
  AppendUtf8(out, 0xD800);
  AppendUtf8(out, 0x110000);
  EXPECT_EQ(out, kFffd + kFffd);
}

}  // namespace
}  // namespace velmora::host
