#include "run/utf8.h"

#include <gtest/gtest.h>

namespace qelv {
namespace {

TEST(Utf8, TellsValidTextFromBrokenSequences) {
  EXPECT_TRUE(is_valid_utf8(""));
  EXPECT_TRUE(is_valid_utf8("8.8.8.8"));
  EXPECT_TRUE(
      is_valid_utf8("b\xC3\xBC"
                    "cher.de"));                   // ü
  EXPECT_TRUE(is_valid_utf8("\xF0\x9F\x98\x80"));  // U+1F600
  EXPECT_FALSE(is_valid_utf8("\xFF"));
  EXPECT_FALSE(is_valid_utf8("abc\xC3"));           // cut short
  EXPECT_FALSE(is_valid_utf8("\xC0\xAF"));          // overlong "/"
  EXPECT_FALSE(is_valid_utf8("\xED\xA0\x80"));      // surrogate
  EXPECT_FALSE(is_valid_utf8("\xF4\x90\x80\x80"));  // past U+10FFFF
}

TEST(Utf8, CutsOnlyBetweenCharacters) {
  EXPECT_EQ(cut_at_char_boundary("short", 15), "short");
  EXPECT_EQ(cut_at_char_boundary("0123456789abcdefgh", 15), "0123456789abcde");
  // 14 ASCII bytes, then a two-byte character whose second byte would be the 16th.
  EXPECT_EQ(cut_at_char_boundary("connection is \xC3\xA9tabli", 15), "connection is ");
  // A three-byte character ending exactly at byte 15 stays whole.
  EXPECT_EQ(cut_at_char_boundary("012345678901\xE2\x82\xAC!", 15), "012345678901\xE2\x82\xAC");
  EXPECT_EQ(cut_at_char_boundary("\xE2\x82\xAC\xE2\x82\xAC", 4), "\xE2\x82\xAC");
}

}  // namespace
}  // namespace qelv
