#include "collection_status.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "date_time.h"
#include "scoped_env.h"
#include "temp_dir.h"

namespace velmora::spool {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

// The fixed "now" of these tests: 2025-05-01T10:00:00Z.
const Ticks kNow = *ParseDateTimeUtc("2025-05-01T10:00:00Z", ZonelessAs::kUtc);
const UtcClock kClock = [] { return kNow; };

struct StatusCase {
  const char* name;
  std::string json;
  bool active;
  const char* deadline;  // nullptr: none
};

std::ostream& operator<<(std::ostream& out, const StatusCase& c) { return out << c.name; }

std::string File(const char* active, const char* updated_at, const char* freshness = nullptr,
                 const char* deadline = nullptr) {
  std::string json = std::string("{\"active\":") + active + ",\"updatedAt\":" + updated_at;
  if (freshness) json += std::string(",\"freshnessSeconds\":") + freshness;
  if (deadline) json += std::string(",\"diagnosticUntil\":") + deadline;
  return json + "}";
}

// Ages relative to kNow; the machine's zone is UTC+2 (see the test body).
const StatusCase kCases[] = {
    {"fresh", File("true", R"("2025-05-01T09:59:00Z")"), true, nullptr},
    {"899 s old", File("true", R"("2025-05-01T09:45:01Z")"), true, nullptr},
    {"900 s old", File("true", R"("2025-05-01T09:45:00Z")"), false, nullptr},
    {"updatedAt in the future", File("true", R"("2025-05-02T10:00:00Z")"), true, nullptr},
    {"freshnessSeconds 0 means 900, fresh", File("true", R"("2025-05-01T09:45:01Z")", "0"), true,
     nullptr},
    {"freshnessSeconds 0 means 900, stale", File("true", R"("2025-05-01T09:45:00Z")", "0"), false,
     nullptr},
    {"freshnessSeconds -5 means 900", File("true", R"("2025-05-01T09:45:01Z")", "-5"), true,
     nullptr},
    {"freshnessSeconds 60, 59 s old", File("true", R"("2025-05-01T09:59:01Z")", "60"), true,
     nullptr},
    {"freshnessSeconds 60, 61 s old", File("true", R"("2025-05-01T09:58:59Z")", "60"), false,
     nullptr},
    {"updatedAt without a zone is local time", File("true", R"("2025-05-01T11:50:00")"), true,
     nullptr},
    {"local time two hours back is stale", File("true", R"("2025-05-01T09:50:00")"), false,
     nullptr},
    {"inactive", File("false", R"("2025-05-01T09:59:00Z")"), false, nullptr},
    {"no updatedAt", R"({"active":true})", false, nullptr},
    {"updatedAt null", File("true", "null"), false, nullptr},
    {"updatedAt unparsable", File("true", R"("yesterday")"), false, nullptr},
    {"Active with a capital A", R"({"Active":true,"updatedAt":"2025-05-01T09:59:00Z"})", false,
     nullptr},
    {"BOM", "\xEF\xBB\xBF" + File("true", R"("2025-05-01T09:59:00Z")"), true, nullptr},
    {"broken JSON", R"({"active":true,"updatedAt":"2025-05-01T09:59:00Z")", false, nullptr},
    {"freshnessSeconds as a string hides the deadline",
     File("true", R"("2025-05-01T09:59:00Z")", R"("60")", R"("2099-01-01T00:00:00")"), false,
     nullptr},
    {"null document", "null", false, nullptr},
    // The deadline: returned as written while the file is fresh and it lies ahead.
    {"future deadline without a zone is UTC, returned as written",
     File("true", R"("2025-05-01T09:59:00Z")", nullptr, R"("2025-05-01T10:30:00")"), true,
     "2025-05-01T10:30:00"},
    {"deadline after the zone's offset is applied",
     File("true", R"("2025-05-01T09:59:00Z")", nullptr, R"("2025-05-01T12:30:00+02:00")"), true,
     "2025-05-01T12:30:00+02:00"},
    {"deadline in the past",
     File("true", R"("2025-05-01T09:59:00Z")", nullptr, R"("2000-01-01T00:00:00Z")"), true,
     nullptr},
    {"deadline equal to now",
     File("true", R"("2025-05-01T09:59:00Z")", nullptr, R"("2025-05-01T10:00:00Z")"), true,
     nullptr},
    {"deadline past once the offset is applied",
     File("true", R"("2025-05-01T09:59:00Z")", nullptr, R"("2025-05-01T11:30:00+02:00")"), true,
     nullptr},
    {"deadline unparsable", File("true", R"("2025-05-01T09:59:00Z")", nullptr, R"("later")"), true,
     nullptr},
    {"inactive file still yields its deadline",
     File("false", R"("2025-05-01T09:59:00Z")", nullptr, R"("2099-01-01T00:00:00")"), false,
     "2099-01-01T00:00:00"},
    {"stale file yields no deadline",
     File("true", R"("2025-05-01T09:45:00Z")", nullptr, R"("2099-01-01T00:00:00")"), false,
     nullptr},
    {"deadline needs a parsable updatedAt",
     R"({"active":false,"diagnosticUntil":"2099-01-01T00:00:00"})", false, nullptr},
};

class CollectionStatusTest : public ::testing::TestWithParam<StatusCase> {};

TEST_P(CollectionStatusTest, ReadsActiveFlagAndDeadline) {
  const ScopedEnv tz("TZ", "Etc/GMT-2");  // UTC+2
  const TempDir dir;
  const StatusCase& c = GetParam();
  const std::string path = dir.Write("browser-collection-status.json", c.json);
  EXPECT_EQ(CollectionStatus::IsActive(path, kClock), c.active);
  const std::optional<std::string> deadline = CollectionStatus::ReadDiagnosticUntil(path, kClock);
  if (c.deadline) {
    EXPECT_EQ(deadline, c.deadline);
  } else {
    EXPECT_EQ(deadline, std::nullopt);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, CollectionStatusTest, ::testing::ValuesIn(kCases));

TEST(CollectionStatusPathTest, MissingFileOrUnsafePathGivesNothing) {
  const TempDir dir;
  const std::string valid =
      File("true", R"("2025-05-01T09:59:00Z")", nullptr, R"("2099-01-01T00:00:00")");
  std::filesystem::create_directory(dir.path() / "sub");
  const std::string good = dir.Write("browser-collection-status.json", valid);
  ASSERT_TRUE(CollectionStatus::IsActive(good, kClock));

  // The same readable file reached through ".." is refused without reading it.
  const std::string dotted = dir.File("sub/../browser-collection-status.json");
  const std::string paths[] = {dotted, dir.File("missing.json"), dir.path().string(), ""};
  for (const std::string& path : paths) {
    EXPECT_FALSE(CollectionStatus::IsActive(path, kClock)) << path;
    EXPECT_EQ(CollectionStatus::ReadDiagnosticUntil(path, kClock), std::nullopt) << path;
  }
}

// Only a regular file up to the size bound is read: a device behind the status path would
// be read for ever, and a huge file would be read again for every question.
TEST(CollectionStatusPathTest, OnlyARegularFileWithinTheBoundIsRead) {
  const TempDir dir;
  const std::string valid =
      File("true", R"("2025-05-01T09:59:00Z")", nullptr, R"("2099-01-01T00:00:00")");
  const auto padded = [&](std::size_t size) {
    return valid + std::string(size - valid.size(), ' ');
  };
  const std::string at_bound = dir.Write("at-bound.json", padded(CollectionStatus::kMaxFileBytes));
  EXPECT_TRUE(CollectionStatus::IsActive(at_bound, kClock));
  EXPECT_EQ(CollectionStatus::ReadDiagnosticUntil(at_bound, kClock), "2099-01-01T00:00:00");

  const std::string over_bound =
      dir.Write("over-bound.json", padded(CollectionStatus::kMaxFileBytes + 1));
  const std::string endless = dir.File("endless.json");
  std::filesystem::create_symlink("/dev/zero", endless);
  for (const std::string& path : {over_bound, endless}) {
    EXPECT_FALSE(CollectionStatus::IsActive(path, kClock)) << path;
    EXPECT_EQ(CollectionStatus::ReadDiagnosticUntil(path, kClock), std::nullopt) << path;
  }
}

TEST(CollectionStatusPathTest, RealClockReadsAFileWrittenJustNow) {
  const TempDir dir;
  const std::string path =
      dir.Write("browser-collection-status.json",
                File("true", ("\"" + FormatReceivedAt(SystemUtcNow()) + "\"").c_str()));
  EXPECT_TRUE(CollectionStatus::IsActive(path));
}

}  // namespace
}  // namespace velmora::spool
