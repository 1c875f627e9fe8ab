/*
 * Pins the exact strings and bytes that get_extension and generate_content return. Expected values
 * come from literals and short formulas, so a changed spelling, length or byte formula fails here.
 * The tests share no state.
 */
#include "os/file_kinds.h"

#include <gtest/gtest.h>

#include <string>

namespace qelv::os {
namespace {

std::string text_of(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

TEST(GetExtension, OneDottedExtensionPerKind) {
  const std::pair<FileKind, std::string> cases[] = {
      {{FileKind::None, {}}, ""},    {{FileKind::Txt, {}}, ".txt"},
      {{FileKind::Exe, {}}, ".exe"}, {{FileKind::Dll, {}}, ".dll"},
      {{FileKind::Bin, {}}, ".bin"}, {{FileKind::Tmp, {}}, ".tmp"},
      {{FileKind::Log, {}}, ".log"}, {{FileKind::Custom, "dat"}, ".dat"},
  };
  for (const auto& [kind, extension] : cases)
    EXPECT_EQ(get_extension(kind), extension) << static_cast<int>(kind.tag);
}

TEST(GenerateContent, TextIsRepeatedAndCutToTheSize) {
  const std::string unit = "This is benchmark file content. ";
  std::string expected;
  for (int i = 0; i < 128; ++i) expected += unit;
  EXPECT_EQ(text_of(generate_content(ContentKind::Text, 4096)), expected);
  // The unit is 32 characters, so 4,096 bytes hold exactly 128 copies, while 40 bytes hold one
  // copy and its first 8 characters.
  EXPECT_EQ(text_of(generate_content(ContentKind::Text, 40)), unit + "This is ");
  EXPECT_TRUE(generate_content(ContentKind::Text, 0).empty());
}

TEST(GenerateContent, MzPatternOnlyAbove64Bytes) {
  // 64 bytes still come back as zeroes; 65 is the smallest size that gets the pattern.
  EXPECT_EQ(generate_content(ContentKind::MzPattern, 64), std::vector<uint8_t>(64, 0));
  const std::vector<uint8_t> mz = generate_content(ContentKind::MzPattern, 65);
  ASSERT_EQ(mz.size(), 65u);
  EXPECT_EQ(mz[0], 'M');
  EXPECT_EQ(mz[1], 'Z');
  // The formula with the true index gives 23 + 97 * 2 = 217, so the two letters replace bytes 0
  // and 1 without shifting the rest.
  EXPECT_EQ(mz[2], 217);
  EXPECT_EQ(mz[3], (23 + 97 * 3) % 256);
  EXPECT_EQ(mz[64], (23 + 97 * 64) % 256);
}

TEST(GenerateContent, ZeroesPatternAndEmpty) {
  EXPECT_EQ(generate_content(ContentKind::Zeroes, 4096), std::vector<uint8_t>(4096, 0));
  const std::vector<uint8_t> pattern = generate_content(ContentKind::BytePattern, 4096);
  ASSERT_EQ(pattern.size(), 4096u);
  // The samples straddle the period: index 2 is the first to wrap (279 % 256 = 23), and index 256
  // gives 17 again like index 0.
  for (std::size_t i : {0u, 1u, 2u, 255u, 256u, 4095u})
    EXPECT_EQ(pattern[i], (17 + 131 * i) % 256) << i;
  EXPECT_TRUE(generate_content(ContentKind::Empty, 4096).empty());
}

}  // namespace
}  // namespace qelv::os
