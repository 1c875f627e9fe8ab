#include "utf8_text.h"

#include <gtest/gtest.h>

namespace sampler {
namespace {

TEST(Utf8Text, Validity) {
  const struct {
    std::string bytes;
    bool valid;
  } cases[] = {
      {"", true},
      {"plain", true},
      {"\xc2\xa0\xe2\x80\xaf\xf0\x9f\x98\x80", true},
      {"\xff", false},
      {"\xc3", false},              // cut short
      {"\xc0\xaf", false},          // overlong
      {"\xed\xa0\x80", false},      // surrogate
      {"\xf4\x90\x80\x80", false},  // above U+10FFFF
  };
  for (const auto& c : cases) EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << c.bytes;
}

TEST(Utf8Text, LossyReplacesEachInvalidSequence) {
  EXPECT_EQ(utf8_lossy("a\xff"
                       "b"),
            "a\xef\xbf\xbd"
            "b");
  // A truncated three-byte sequence is one replacement, the stray byte after it another.
  EXPECT_EQ(utf8_lossy("\xe2\x82\xff"), "\xef\xbf\xbd\xef\xbf\xbd");
  EXPECT_EQ(utf8_lossy("\xe2\x82\xac"), "\xe2\x82\xac");
}

TEST(Utf8Text, TrimAndSplitAtUnicodeWhiteSpace) {
  EXPECT_EQ(trim_white_space(" \t\xc2\xa0 x y\r\xe3\x80\x80"), "x y");
  EXPECT_EQ(trim_white_space("\xc2\xa0"), "");
  // U+FEFF is not white space and stays.
  EXPECT_EQ(trim_white_space("\xef\xbb\xbfx "), "\xef\xbb\xbfx");
  const auto tokens = split_white_space("  a\xc2\xa0\xc2\xa0 b\tc\xe2\x80\x83");
  ASSERT_EQ(tokens.size(), 3u);
  EXPECT_EQ(tokens[0], "a");
  EXPECT_EQ(tokens[1], "b");
  EXPECT_EQ(tokens[2], "c");
}

}  // namespace
}  // namespace sampler
