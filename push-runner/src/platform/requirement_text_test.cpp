#include "platform/requirement_text.h"

#include <gtest/gtest.h>

#include "platform/security.h"

namespace {

constexpr std::string_view kPrefix = "anchor apple generic and certificate leaf[subject.OU] = ";

TEST(TeamOfRequirement, AcceptsOnlyTheTeamPinForm) {
  struct Case {
    std::string text;
    std::optional<std::string> team;
  };
  const Case cases[] = {
      {std::string(kPrefix) + "\"AB12CD34EF\"", "AB12CD34EF"},
      {std::string(kPrefix) + "\"\"", std::nullopt},
      {std::string(kPrefix) + "\"AB12CD34EF\" ", std::nullopt},
      {std::string(kPrefix) + "AB12CD34EF", std::nullopt},
      {std::string(kPrefix) + "\"AB12\" or anchor apple \"X\"", std::nullopt},
      {std::string(kPrefix) + "\"AB\"CD\"", std::nullopt},
      {"anchor apple generic", std::nullopt},
      {"anchor apple generic and certificate leaf[subject.CN] = \"AB12CD34EF\"", std::nullopt},
      {"identifier \"com.example.tool\" and anchor apple generic", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(team_of_requirement(c.text), c.team) << c.text;
}

TEST(SecRequirementCreateWithString, RefusesOtherFormsWithoutAnObject) {
  CFStringRef other =
      CFStringCreateWithCString(kCFAllocatorDefault, "anchor apple generic", kCFStringEncodingUTF8);
  ASSERT_NE(other, nullptr);
  SecRequirementRef requirement = nullptr;
  EXPECT_EQ(SecRequirementCreateWithString(other, kSecCSDefaultFlags, &requirement),
            kCodeSigningRequirementInvalid);
  EXPECT_EQ(requirement, nullptr);
  CFRelease(other);
}

TEST(CFStringCreateWithCString, RefusesTextThatIsNotUtf8) {
  for (const char* text : {"\xC3\x28", "\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80"}) {
    EXPECT_EQ(CFStringCreateWithCString(kCFAllocatorDefault, text, kCFStringEncodingUTF8), nullptr);
  }
  CFStringRef text =
      CFStringCreateWithCString(kCFAllocatorDefault, "gr\xC3\xBC\xC3\x9F", kCFStringEncodingUTF8);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->utf8(), "gr\xC3\xBC\xC3\x9F");
  CFRelease(text);
}

}  // namespace
