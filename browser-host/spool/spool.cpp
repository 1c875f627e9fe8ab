#include "spool.h"

#include <filesystem>

#include "date_time.h"
#include "spool_statements.h"

namespace velmora::spool {
namespace {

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
  sqlite::Transaction transaction(connection_);
  sqlite::Statement remove(connection_, kDeleteCaptureRow);
  for (const std::int64_t row_id : row_ids) {
    remove.BindInt64("$id", row_id);
    remove.Run();
    remove.Reset();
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
