#include "date_time.h"

#include <gtest/gtest.h>

#include "scoped_env.h"

namespace velmora::spool {
namespace {

using testing::ScopedEnv;

struct ParseCase {
  const char* text;
  ZonelessAs zoneless;
  const char* utc;  // nullptr: refused
};

std::ostream& operator<<(std::ostream& out, const ParseCase& c) {
  return out << '"' << c.text << '"';
}

constexpr ZonelessAs kLocal = ZonelessAs::kLocalTime;
constexpr ZonelessAs kUtc = ZonelessAs::kUtc;

// Local cases run in Berlin: +02:00 in May, +01:00 in January.
const ParseCase kCases[] = {
    {"2025-05-01T10:00:00Z", kLocal, "2025-05-01T10:00:00.0000000+00:00"},
    {"2025-05-01t10:00:00z", kLocal, "2025-05-01T10:00:00.0000000+00:00"},
    {"2025-05-01T10:00:00.1234567Z", kLocal, "2025-05-01T10:00:00.1234567+00:00"},
    {"2025-05-01T10:00:00.5Z", kLocal, "2025-05-01T10:00:00.5000000+00:00"},
    {"2025-05-01T10:00:00.12345675Z", kLocal, "2025-05-01T10:00:00.1234568+00:00"},
    {"2025-05-01T10:00:00.99999999Z", kLocal, "2025-05-01T10:00:01.0000000+00:00"},
    {"2025-05-01T12:00:00+02:00", kLocal, "2025-05-01T10:00:00.0000000+00:00"},
    {"2025-05-01T05:30:00-0430", kLocal, "2025-05-01T10:00:00.0000000+00:00"},
    {"2025-05-01T12:00:00+02", kUtc, "2025-05-01T10:00:00.0000000+00:00"},
    {"2025-05-01T12:00:00 +02:00", kUtc, "2025-05-01T10:00:00.0000000+00:00"},
    {"2025-05-01 10:00:00Z", kLocal, "2025-05-01T10:00:00.0000000+00:00"},
    {"2025-05-01T10:00Z", kLocal, "2025-05-01T10:00:00.0000000+00:00"},
    {"  2025-05-01T10:00:00Z \n", kLocal, "2025-05-01T10:00:00.0000000+00:00"},
    // Without a zone: local time or UTC as asked.
    {"2025-05-01T12:00:00", kLocal, "2025-05-01T10:00:00.0000000+00:00"},
    {"2025-01-15 12:00:00.25", kLocal, "2025-01-15T11:00:00.2500000+00:00"},
    {"2025-05-01T12:00:00", kUtc, "2025-05-01T12:00:00.0000000+00:00"},
    {"2025-05-01", kLocal, "2025-04-30T22:00:00.0000000+00:00"},
    {"2025-05-01", kUtc, "2025-05-01T00:00:00.0000000+00:00"},
    // RFC 1123 and relatives; the day name must fit the date.
    {"Thu, 01 May 2025 10:00:00 GMT", kLocal, "2025-05-01T10:00:00.0000000+00:00"},
    {"thursday, 1 MAY 2025 10:00:00 utc", kLocal, "2025-05-01T10:00:00.0000000+00:00"},
    {"01 May 2025 12:00:00 +0200", kLocal, "2025-05-01T10:00:00.0000000+00:00"},
    {"Thu, 01 May 2025 12:00:00", kLocal, "2025-05-01T10:00:00.0000000+00:00"},
    {"Fri, 01 May 2025 10:00:00 GMT", kLocal, nullptr},
    {"Thx, 01 May 2025 10:00:00 GMT", kLocal, nullptr},
    // The whole range of years, beyond where nanoseconds since 1970 wrap.
    {"0001-01-01T00:00:00Z", kLocal, "0001-01-01T00:00:00.0000000+00:00"},
    {"2300-06-01T00:00:00Z", kLocal, "2300-06-01T00:00:00.0000000+00:00"},
    {"9999-12-31T23:59:59.9999999Z", kLocal, "9999-12-31T23:59:59.9999999+00:00"},
    {"9999-12-31T23:59:59-01:00", kLocal, nullptr},
    {"0001-01-01T00:30:00+01:00", kLocal, nullptr},
    {"0000-12-31T00:00:00Z", kLocal, nullptr},
    // Impossible dates and times, and text that is not a date-time.
    {"2024-02-29T00:00:00Z", kLocal, "2024-02-29T00:00:00.0000000+00:00"},
    {"2025-02-29T00:00:00Z", kLocal, nullptr},
    {"2025-13-01", kLocal, nullptr},
    {"2025-05-01T24:00:00Z", kLocal, nullptr},
    {"2025-05-01T10:60:00Z", kLocal, nullptr},
    {"2025-05-01T10:00:60Z", kLocal, nullptr},
    {"2025-05-01T10:00:00+14:01", kLocal, nullptr},
    {"2025-05-01T10:00:00Zjunk", kLocal, nullptr},
    {"2025-05-01T10:00:00.Z", kLocal, nullptr},
    {"2025-05-01T", kLocal, nullptr},
    {"2025-5-1", kLocal, nullptr},
    {"", kLocal, nullptr},
    {"soon", kLocal, nullptr},
};

class ParseDateTimeTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseDateTimeTest, GivesUtcOrRefuses) {
  const ScopedEnv tz("TZ", "Europe/Berlin");
  const ParseCase& c = GetParam();
  const std::optional<Ticks> parsed = ParseDateTimeUtc(c.text, c.zoneless);
  if (c.utc == nullptr) {
    EXPECT_FALSE(parsed.has_value()) << FormatReceivedAt(*parsed);
  } else {
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(FormatReceivedAt(*parsed), c.utc);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, ParseDateTimeTest, ::testing::ValuesIn(kCases));

TEST(ParseDateTimeZoneTest, LocalTimeFollowsTheMachineZone) {
  const char* text = "2025-05-01T12:00:00";
  const std::pair<const char*, const char*> zones[] = {
      {"UTC", "2025-05-01T12:00:00.0000000+00:00"},
      {"Etc/GMT-2", "2025-05-01T10:00:00.0000000+00:00"},  // UTC+2
      {"America/New_York", "2025-05-01T16:00:00.0000000+00:00"},
  };
  for (const auto& [zone, utc] : zones) {
    const ScopedEnv tz("TZ", zone);
    EXPECT_EQ(FormatReceivedAt(*ParseDateTimeUtc(text, ZonelessAs::kLocalTime)), utc) << zone;
  }
}

TEST(FormatReceivedAtTest, SevenDigitsAndZeroOffsetOverTheWholeRange) {
  EXPECT_EQ(FormatReceivedAt(0), "0001-01-01T00:00:00.0000000+00:00");
  EXPECT_EQ(FormatReceivedAt(kUnixEpochTicks + 1), "1970-01-01T00:00:00.0000001+00:00");
  EXPECT_EQ(FormatReceivedAt(kMaxTicks), "9999-12-31T23:59:59.9999999+00:00");
}

}  // namespace
}  // namespace velmora::spool
