#include "spool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "date_time.h"
#include "spool_probe.h"
#include "temp_dir.h"

namespace velmora::spool {
namespace {

using testing::SpoolProbe;
using testing::TempDir;

const Ticks kNow = *ParseDateTimeUtc("2025-05-01T10:00:00.1234567Z", ZonelessAs::kUtc);

class SpoolTest : public ::testing::Test {
 protected:
  // Opens the spool with a fixed clock. Syncing to disk is switched off on the
  // connection so that the bulk cases run fast; it changes no result.
  Spool Open() {
    Spool spool(path_, [] { return kNow; });
    spool.Exec("PRAGMA synchronous=OFF");
    return spool;
  }

  TempDir dir_;
  const std::string path_ = dir_.File("data/Velmora/browser_spool.db");
};

TEST_F(SpoolTest, OpeningCreatesTheFolderTheSchemaAndWalMode) {
  Spool spool = Open();
  SpoolProbe probe(path_);
  EXPECT_EQ(probe.Text("PRAGMA journal_mode"), "wal");
  EXPECT_EQ(probe.Text("SELECT sql FROM sqlite_master WHERE name = 'observations'"),
            "CREATE TABLE observations(\n"
            "  id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
            "  received_at TEXT NOT NULL,\n"
            "  json TEXT NOT NULL\n"
            ")");
  EXPECT_EQ(probe.Text("SELECT sql FROM sqlite_master WHERE name = 'capture_entries'"),
            "CREATE TABLE capture_entries(\n"
            "  id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
            "  capture_id TEXT NOT NULL,\n"
            "  seq INTEGER NOT NULL,\n"
            "  final INTEGER NOT NULL DEFAULT 0,\n"
            "  received_at TEXT NOT NULL,\n"
            "  json TEXT NOT NULL\n"
            ")");
  EXPECT_EQ(probe.Text("SELECT sql FROM sqlite_master WHERE name = 'capture_entries_capture'"),
            "CREATE INDEX capture_entries_capture ON capture_entries(capture_id, seq)");
}

TEST_F(SpoolTest, StoresRowsWithTheirReceivedTime) {
  Spool spool = Open();
  spool.Append(R"({"a":1})");
  spool.AppendCaptureRow("0f8fad5b-d9cb-469f-a165-70867728950e", 0, false, R"({"h":1})");
  spool.AppendCaptureRow("0f8fad5b-d9cb-469f-a165-70867728950e", 1, true, R"({"e":1})");
  SpoolProbe probe(path_);
  EXPECT_EQ(probe.Text("SELECT received_at || ' ' || json FROM observations WHERE id = 1"),
            R"(2025-05-01T10:00:00.1234567+00:00 {"a":1})");
  EXPECT_EQ(probe.Text("SELECT group_concat(capture_id || ' ' || seq || ' ' || final || ' ' || "
                       "received_at || ' ' || json, '|') FROM capture_entries ORDER BY id"),
            "0f8fad5b-d9cb-469f-a165-70867728950e 0 0 2025-05-01T10:00:00.1234567+00:00 "
            R"({"h":1}|0f8fad5b-d9cb-469f-a165-70867728950e 1 1 )"
            R"(2025-05-01T10:00:00.1234567+00:00 {"e":1})");
}

TEST_F(SpoolTest, RowSizeLimitsCountUtf8Bytes) {
  Spool spool = Open();
  const std::string two_byte = "\xC3\xA9";  // é
  struct Case {
    bool capture;
    std::string json;
    const char* error;  // nullptr: stored
  };
  const Case cases[] = {
      {false, std::string(16'384, 'x'), nullptr},
      {false, std::string(16'385, 'x'), "observation exceeds max row size"},
      {false, std::string(16'383, 'x') + two_byte, "observation exceeds max row size"},
      {true, std::string(98'304, 'x'), nullptr},
      {true, std::string(98'305, 'x'), "capture row exceeds max row size"},
      {true, std::string(98'302, 'x') + two_byte, nullptr},
  };
  SpoolProbe probe(path_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json.size());
    const std::int64_t before = probe.Int(
        "SELECT (SELECT COUNT(*) FROM observations) + "
        "(SELECT COUNT(*) FROM capture_entries)");
    try {
      if (c.capture) {
        spool.AppendCaptureRow("0f8fad5b-d9cb-469f-a165-70867728950e", 1, false, c.json);
      } else {
        spool.Append(c.json);
      }
      EXPECT_EQ(c.error, nullptr);
    } catch (const RowTooLargeError& error) {
      ASSERT_NE(c.error, nullptr);
      EXPECT_STREQ(error.what(), c.error);
    }
    const std::int64_t after = probe.Int(
        "SELECT (SELECT COUNT(*) FROM observations) + "
        "(SELECT COUNT(*) FROM capture_entries)");
    EXPECT_EQ(after - before, c.error ? 0 : 1);
  }
}

TEST_F(SpoolTest, KeepsTheNewest5000Observations) {
  Spool spool = Open();
  for (int i = 0; i < 5'001; ++i) spool.Append("{}");
  SpoolProbe probe(path_);
  EXPECT_EQ(probe.Text("SELECT COUNT(*) || ' ' || MIN(id) || ' ' || MAX(id) FROM observations"),
            "5000 2 5001");
}

TEST_F(SpoolTest, EvictsWholeCapturesOldestFirst) {
  struct Seed {
    const char* capture;
    int rows;
  };
  struct Case {
    const char* name;
    std::vector<Seed> seeds;
    const char* appended_to;
    const char* remaining;  // capture:rows, oldest first
  };
  const Case cases[] = {
      {"below the limit nothing goes", {{"a", 3}, {"b", 19'996}}, "c", "a:3 b:19996 c:1"},
      {"one over evicts the oldest capture", {{"a", 3}, {"b", 19'997}}, "c", "b:19997 c:1"},
      {"several captures go while still over", {{"a", 1}, {"b", 2}, {"c", 20'000}}, "d", "d:1"},
      {"the new row's own capture may go", {{"a", 20'000}}, "a", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TempDir dir;
    const std::string path = dir.File("browser_spool.db");
    Spool spool(path, [] { return kNow; });
    SpoolProbe probe(path);
    for (const Seed& seed : c.seeds) probe.SeedCapture(seed.capture, seed.rows);
    spool.AppendCaptureRow(c.appended_to, 99, false, "{}");
    EXPECT_EQ(probe.Text("SELECT ifnull(group_concat(capture_id || ':' || n, ' '), '') FROM "
                         "(SELECT capture_id, COUNT(*) AS n, MIN(id) AS first FROM "
                         "capture_entries GROUP BY capture_id ORDER BY first)"),
              c.remaining);
  }
}

TEST_F(SpoolTest, MarkFinalTouchesOnlyTheNewestRowOfItsCapture) {
  Spool spool = Open();
  for (int seq = 0; seq < 3; ++seq) spool.AppendCaptureRow("a", seq, false, "{}");
  spool.AppendCaptureRow("b", 0, false, "{}");
  SpoolProbe probe(path_);
  const char* finals =
      "SELECT group_concat(capture_id || seq || '=' || final, ' ') FROM "
      "(SELECT * FROM capture_entries ORDER BY id)";
  spool.MarkCaptureFinal("unknown");
  EXPECT_EQ(probe.Text(finals), "a0=0 a1=0 a2=0 b0=0");
  spool.MarkCaptureFinal("a");
  EXPECT_EQ(probe.Text(finals), "a0=0 a1=0 a2=1 b0=0");
  spool.DeleteCapture("unknown");
  EXPECT_EQ(probe.Text(finals), "a0=0 a1=0 a2=1 b0=0");
  spool.DeleteCapture("a");
  EXPECT_EQ(probe.Text(finals), "b0=0");
}

TEST_F(SpoolTest, ReopeningKeepsRowsAndIds) {
  {
    Spool spool = Open();
    spool.Append("{}");
    spool.Append("{}");
    spool.AppendCaptureRow("a", 0, true, "{}");
    spool.Dispose();
    EXPECT_THROW(spool.Append("{}"), std::logic_error);
  }
  Spool spool = Open();
  spool.Append("{}");
  SpoolProbe probe(path_);
  EXPECT_EQ(probe.Text("SELECT group_concat(id) FROM observations"), "1,2,3");
  EXPECT_EQ(probe.Int("SELECT COUNT(*) FROM capture_entries WHERE final = 1"), 1);
}

TEST_F(SpoolTest, FailedTrimRollsTheInsertBackAndTheSpoolStaysUsable) {
  Spool spool = Open();
  SpoolProbe probe(path_);
  probe.SeedObservations(5'000);
  probe.Exec(
      "CREATE TRIGGER refuse_trim BEFORE DELETE ON observations "
      "BEGIN SELECT RAISE(ABORT, 'trim refused'); END");
  try {
    spool.Append(R"({"new":1})");
    ADD_FAILURE() << "the trim should have failed";
  } catch (const sqlite::Error& error) {
    EXPECT_STREQ(error.what(), "trim refused");
  }
  EXPECT_EQ(probe.Text("SELECT COUNT(*) || ' ' || MAX(id) FROM observations"), "5000 5000");

  probe.Exec("DROP TRIGGER refuse_trim");
  spool.Append(R"({"new":2})");
  EXPECT_EQ(probe.Text("SELECT COUNT(*) || ' ' || MIN(id) || ' ' || json FROM observations "
                       "WHERE id = (SELECT MAX(id) FROM observations)"),
            R"(1 5001 {"new":2})");
  EXPECT_EQ(probe.Int("SELECT COUNT(*) FROM observations"), 5'000);
}

TEST_F(SpoolTest, FullDiskReportsItsOwnErrorNotTheRollback) {
  Spool spool = Open();
  spool.Append("{}");
  // Cap the file at its present size so that the next large row cannot fit.
  SpoolProbe probe(path_);
  const std::int64_t pages = probe.Int("PRAGMA page_count");
  spool.Exec("PRAGMA max_page_count=" + std::to_string(pages));
  const std::string big(16'000, 'x');
  for (const bool capture : {false, true}) {
    try {
      if (capture) {
        spool.AppendCaptureRow("a", 0, false, big);
      } else {
        spool.Append(big);
      }
      ADD_FAILURE() << "the row should not fit";
    } catch (const sqlite::Error& error) {
      EXPECT_EQ(error.code() & 0xff, SQLITE_FULL);
      EXPECT_STREQ(error.what(), "database or disk is full");
    }
  }
  EXPECT_EQ(probe.Int("SELECT COUNT(*) FROM observations"), 1);
  EXPECT_EQ(probe.Int("SELECT COUNT(*) FROM capture_entries"), 0);

  spool.Exec("PRAGMA max_page_count=1073741823");
  spool.Append(big);
  EXPECT_EQ(probe.Int("SELECT COUNT(*) FROM observations"), 2);
}

TEST_F(SpoolTest, WaitsForTheBusyTimeoutThenFails) {
  Spool spool = Open();
  SpoolProbe probe(path_);
  probe.Exec("BEGIN IMMEDIATE");
  const auto start = std::chrono::steady_clock::now();
  try {
    spool.Append("{}");
    ADD_FAILURE() << "the write lock is held elsewhere";
  } catch (const sqlite::Error& error) {
    EXPECT_EQ(error.code() & 0xff, SQLITE_BUSY);
  }
  // A lower bound only: the spool waited rather than failing at once.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2'900));
  probe.Exec("COMMIT");
  spool.Append("{}");
  EXPECT_EQ(probe.Int("SELECT COUNT(*) FROM observations"), 1);
}

TEST_F(SpoolTest, OpeningWaitsForALockHeldAtStartUp) {
  std::filesystem::create_directories(std::filesystem::path(path_).parent_path());
  SpoolProbe probe(path_);
  probe.Exec("CREATE TABLE held(x)");
  probe.Exec("BEGIN EXCLUSIVE");
  probe.Exec("INSERT INTO held VALUES (1)");
  std::thread release([&probe] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    probe.Exec("COMMIT");
  });
  EXPECT_NO_THROW({ Spool spool(path_); });
  release.join();
}

TEST(SpoolOpenTest, FailsWhenTheFolderCannotBeCreated) {
  const TempDir dir;
  const std::string blocker = dir.Write("file", "");
  EXPECT_THROW(Spool(blocker + "/sub/browser_spool.db"), std::filesystem::filesystem_error);
}

}  // namespace
}  // namespace velmora::spool
