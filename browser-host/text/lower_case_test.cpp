#include "text/lower_case.h"

#include <gtest/gtest.h>

namespace velmora::host {
namespace {

TEST(LowerCaseTest, MapsEachCodePointWithoutLocaleRules) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"{0F8FAD5B-D9CB-469F-A165-70867728950E}", "{0f8fad5b-d9cb-469f-a165-70867728950e}"},
      {"  MiXeD 123 ", "  mixed 123 "},
      {"\xC3\x89T\xC3\x89", "\xC3\xA9t\xC3\xA9"},                // ÉTÉ
      {"\xCE\xA3\xCE\x91\xCE\xA3", "\xCF\x83\xCE\xB1\xCF\x83"},  // ΣΑΣ: no final-sigma rule
      {"\xD0\x96", "\xD0\xB6"},                                  // Ж
      {"I", "i"},                                                // never the Turkish dotless i
      {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8"},                  // Deseret, above U+FFFF
      {"\xC3\x28", "\xEF\xBF\xBD("},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(ToLowerInvariant(in), want) << in;
}

}  // namespace
}  // namespace velmora::host
