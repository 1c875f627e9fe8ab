#include "spool.h"

#include <filesystem>

#include "date_time.h"

namespace velmora::spool {
namespace {

// The opening statements, run in this order on every open. The last one gives SQLite a
// page cache that holds a full observations table (5,000 rows of up to 16 KiB would be
// more, but typical rows of 1-2 KB fit): the trim statement walks the newest 5,000 rows on
// every insert, and with the default 2 MB cache it read most of them back from the file
// each time. It changes no stored byte.
constexpr std::string_view kOpeningStatements[] = {
    "PRAGMA journal_mode=WAL",
    "PRAGMA busy_timeout=3000",
    "CREATE TABLE IF NOT EXISTS observations(\n"
    "  id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
    "  received_at TEXT NOT NULL,\n"
    "  json TEXT NOT NULL\n"
    ")",
    "CREATE TABLE IF NOT EXISTS capture_entries(\n"
    "  id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
    "  capture_id TEXT NOT NULL,\n"
    "  seq INTEGER NOT NULL,\n"
    "  final INTEGER NOT NULL DEFAULT 0,\n"
    "  received_at TEXT NOT NULL,\n"
    "  json TEXT NOT NULL\n"
    ")",
    "CREATE INDEX IF NOT EXISTS capture_entries_capture ON capture_entries(capture_id, seq)",
    "PRAGMA cache_size=-32768",
};

constexpr std::string_view kInsertObservation =
    "INSERT INTO observations(received_at, json) VALUES ($t, $j)";
constexpr std::string_view kTrimObservations =
    "DELETE FROM observations WHERE id <= (\n"
    "  SELECT id FROM observations ORDER BY id DESC LIMIT 1 OFFSET $max\n"
    ")";
constexpr std::string_view kInsertCaptureRow =
    "INSERT INTO capture_entries(capture_id, seq, final, received_at, json) "
    "VALUES ($c, $s, $f, $t, $j)";
constexpr std::string_view kCountCaptureRows = "SELECT COUNT(*) FROM capture_entries";
constexpr std::string_view kEvictOldestCapture =
    "DELETE FROM capture_entries WHERE capture_id = (\n"
    "  SELECT capture_id FROM capture_entries ORDER BY id ASC LIMIT 1\n"
    ")";
constexpr std::string_view kMarkFinal =
    "UPDATE capture_entries SET final = 1 WHERE id = "
    "(SELECT MAX(id) FROM capture_entries WHERE capture_id = $c)";
constexpr std::string_view kDeleteCapture = "DELETE FROM capture_entries WHERE capture_id = $c";

// Creates the database's folder before SQLite opens the file.
const std::string& WithFolder(const std::string& database_path) {
  const std::filesystem::path folder = std::filesystem::path(database_path).parent_path();
  if (!folder.empty()) std::filesystem::create_directories(folder);
  return database_path;
}

}  // namespace

Spool::Spool(const std::string& database_path, UtcClock now)
    : connection_(WithFolder(database_path), kBusyTimeoutMs), now_(std::move(now)) {
  for (const std::string_view statement : kOpeningStatements) Exec(statement);
}

void Spool::Append(std::string_view json) {
  if (json.size() > kMaxObservationBytes) {
    throw RowTooLargeError("observation exceeds max row size");
  }
  sqlite::Transaction transaction(connection_);
  {
    sqlite::Statement insert(connection_, kInsertObservation);
    insert.BindText("$t", FormatReceivedAt(now_()));
    insert.BindText("$j", json);
    insert.Run();
  }
  {
    sqlite::Statement trim(connection_, kTrimObservations);
    trim.BindInt64("$max", kMaxObservationRows);
    trim.Run();
  }
  transaction.Commit();
}

std::int64_t Spool::AppendCaptureRow(std::string_view capture_id, std::int32_t seq, bool final,
                                     std::string_view json) {
  if (json.size() > kMaxCaptureRowBytes) {
    throw RowTooLargeError("capture row exceeds max row size");
  }
  sqlite::Transaction transaction(connection_);
  {
    sqlite::Statement insert(connection_, kInsertCaptureRow);
    insert.BindText("$c", capture_id);
    insert.BindInt64("$s", seq);
    insert.BindInt64("$f", final ? 1 : 0);
    insert.BindText("$t", FormatReceivedAt(now_()));
    insert.BindText("$j", json);
    insert.Run();
  }
  const std::int64_t row_id = sqlite3_last_insert_rowid(connection_.get());
  while (CountCaptureRows(transaction) > kMaxCaptureRows) {
    sqlite::Statement(connection_, kEvictOldestCapture).Run();
  }
  transaction.Commit();
  return row_id;
}

void Spool::MarkCaptureFinal(std::string_view capture_id) {
  sqlite::Statement update(connection_, kMarkFinal);
  update.BindText("$c", capture_id);
  update.Run();
}

void Spool::DeleteCapture(std::string_view capture_id) {
  sqlite::Statement remove(connection_, kDeleteCapture);
  remove.BindText("$c", capture_id);
  remove.Run();
}

void Spool::DeleteCaptureRows(std::span<const std::int64_t> row_ids) {
  constexpr std::string_view kDeleteCaptureRow = "DELETE FROM capture_entries WHERE id = $id";
  sqlite::Transaction transaction(connection_);
  for (const std::int64_t row_id : row_ids) {
    sqlite::Statement remove(connection_, kDeleteCaptureRow);
    remove.BindInt64("$id", row_id);
    remove.Run();
  }
  transaction.Commit();
}

std::int64_t Spool::CountCaptureRows(const sqlite::Transaction& transaction) {
  sqlite::Statement count(transaction.connection(), kCountCaptureRows);
  if (!count.Step()) throw sqlite::Error(SQLITE_ERROR, "COUNT(*) returned no row");
  return count.ColumnInt64(0);
}

void Spool::Exec(std::string_view sql) { connection_.Exec(sql); }

void Spool::Dispose() { connection_.Close(); }

}  // namespace velmora::spool
