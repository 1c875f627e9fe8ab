#include "status_file.h"

#include <gtest/gtest.h>

#include <string>
#include <unordered_set>

namespace velmora::spool {
namespace {

std::string Nested(int levels) {
  return std::string(static_cast<std::size_t>(levels), '[') +
         std::string(static_cast<std::size_t>(levels), ']');
}

TEST(StatusJsonContextTest, ReadsTheFourMembers) {
  const std::optional<StatusFile> status = StatusJsonContext::Deserialize(
      R"({"active":true,"updatedAt":"2025-05-01T10:00:00Z","freshnessSeconds":60,)"
      R"("diagnosticUntil":"2099-01-01T00:00:00"})");
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, (StatusFile{true, "2025-05-01T10:00:00Z", 60, "2099-01-01T00:00:00"}));
}

TEST(StatusJsonContextTest, NullDocumentGivesNoRecord) {
  EXPECT_EQ(StatusJsonContext::Deserialize(" null "), std::nullopt);
}

struct ReadCase {
  const char* name;
  std::string json;
  std::optional<StatusFile> expected;  // nothing: refused
};

std::ostream& operator<<(std::ostream& out, const ReadCase& c) { return out << c.name; }

const StatusFile kDefaults{};

std::vector<ReadCase> ReadCases() {
  return {
      {"empty object takes the defaults", "{}", kDefaults},
      {"explicit nulls", R"({"updatedAt":null,"freshnessSeconds":null,"diagnosticUntil":null})",
       kDefaults},
      {"names are case-sensitive", R"({"Active":true,"UPDATEDAT":"x"})", kDefaults},
      {"escaped member name", R"({"\u0061ctive":true})", StatusFile{true, {}, {}, {}}},
      {"unknown members of any shape are skipped",
       R"({"x":{"a":[1,2.5e3,"s",null,true]},"active":true,"y":-0})", StatusFile{true, {}, {}, {}}},
      {"last repeated member wins",
       R"({"active":true,"active":false,"freshnessSeconds":5,)"
       R"("freshnessSeconds":null})",
       kDefaults},
      {"BOM is skipped", "\xEF\xBB\xBF{\"active\":true}", StatusFile{true, {}, {}, {}}},
      {"32-bit limits", R"({"freshnessSeconds":-2147483648})",
       StatusFile{false, {}, INT32_MIN, {}}},
      {"-0 is an integer", R"({"freshnessSeconds":-0})", StatusFile{false, {}, 0, {}}},
      {"64 levels", "{\"x\":" + Nested(63) + "}", kDefaults},
      // Refusals.
      {"65 levels inside a skipped member", "{\"x\":" + Nested(64) + "}", std::nullopt},
      {"freshnessSeconds as a string", R"({"freshnessSeconds":"60"})", std::nullopt},
      {"freshnessSeconds with a fraction", R"({"freshnessSeconds":60.0})", std::nullopt},
      {"freshnessSeconds with an exponent", R"({"freshnessSeconds":6e1})", std::nullopt},
      {"freshnessSeconds beyond 32 bits", R"({"freshnessSeconds":2147483648})", std::nullopt},
      {"freshnessSeconds beyond 64 bits", R"({"freshnessSeconds":99999999999999999999})",
       std::nullopt},
      {"active as a string", R"({"active":"true"})", std::nullopt},
      {"active null", R"({"active":null})", std::nullopt},
      {"active as a number", R"({"active":1})", std::nullopt},
      {"updatedAt as a number", R"({"updatedAt":20250501})", std::nullopt},
      {"diagnosticUntil as an object", R"({"diagnosticUntil":{}})", std::nullopt},
      {"array document", "[]", std::nullopt},
      {"string document", R"("active")", std::nullopt},
      {"empty document", "", std::nullopt},
      {"trailing comma", R"({"active":true,})", std::nullopt},
      {"comment", "{/* on */\"active\":true}", std::nullopt},
      {"text after the value", R"({"active":true} x)", std::nullopt},
      {"two values", "{} {}", std::nullopt},
      {"cut short", R"({"active":tr)", std::nullopt},
      {"raw control character", "{\"updatedAt\":\"a\tb\"}", std::nullopt},
      {"lone surrogate", R"({"updatedAt":"\ud800"})", std::nullopt},
      {"invalid UTF-8", "{\"updatedAt\":\"\xC3\x28\"}", std::nullopt},
  };
}

class StatusJsonReadTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(StatusJsonReadTest, AcceptsOrRefuses) {
  const ReadCase& c = GetParam();
  if (c.expected) {
    const std::optional<StatusFile> status = StatusJsonContext::Deserialize(c.json);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, *c.expected);
  } else {
    EXPECT_THROW(StatusJsonContext::Deserialize(c.json), StatusJsonError);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, StatusJsonReadTest, ::testing::ValuesIn(ReadCases()));

TEST(StatusFileTest, PrintedFormShowsAbsentValuesAsNothing) {
  EXPECT_EQ(ToString(StatusFile{true, "2025-05-01T10:00:00Z", 60, "2099-01-01"}),
            "StatusFile { Active = True, UpdatedAt = 2025-05-01T10:00:00Z, FreshnessSeconds = 60, "
            "DiagnosticUntil = 2099-01-01 }");
  EXPECT_EQ(ToString(StatusFile{}),
            "StatusFile { Active = False, UpdatedAt = , FreshnessSeconds = , DiagnosticUntil =  }");
}

TEST(StatusFileTest, EqualityAndHashCoverEveryField) {
  const StatusFile base{true, "a", 60, "b"};
  const StatusFile variants[] = {
      {false, "a", 60, "b"}, {true, std::nullopt, 60, "b"},
      {true, "A", 60, "b"},  {true, "a", std::nullopt, "b"},
      {true, "a", 0, "b"},   {true, "a", 60, std::nullopt},
      {true, "a", 60, ""},
  };
  std::unordered_set<StatusFile> set{base};
  EXPECT_EQ(set.count(StatusFile{true, "a", 60, "b"}), 1u);
  for (const StatusFile& other : variants) {
    EXPECT_NE(base, other) << other;
    EXPECT_NE(std::hash<StatusFile>{}(base), std::hash<StatusFile>{}(other)) << other;
    set.insert(other);
  }
  EXPECT_EQ(set.size(), 1 + std::size(variants));
}

}  // namespace
}  // namespace velmora::spool
