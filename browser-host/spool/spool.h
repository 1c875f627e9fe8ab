// The host's store: one SQLite database in WAL mode into which accepted
// observation rows and capture rows are written for an outside program to
// collect. Rows are never read back; both tables are trimmed so the file stays
// bounded. Used by one thread; holds no lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "sqlite_db.h"
#include "utc_clock.h"

namespace velmora::spool {

// File name of the spool database inside the data directory.
inline constexpr std::string_view kSpoolFileName = "browser_spool.db";

// A row refused before anything was written because its JSON is too long.
class RowTooLargeError : public std::length_error {
 public:
  using std::length_error::length_error;
};

class Spool {
 public:
  static constexpr std::size_t kMaxObservationBytes = 16'384;
  static constexpr std::size_t kMaxCaptureRowBytes = 98'304;
  static constexpr std::int64_t kMaxObservationRows = 5'000;
  static constexpr std::int64_t kMaxCaptureRows = 20'000;
  static constexpr int kBusyTimeoutMs = 3'000;

  // Creates the folder that holds `database_path` (with missing parents), opens
  // or creates the database and applies the schema. `now` stamps `received_at`.
  // Throws sqlite::Error or std::filesystem::filesystem_error.
  explicit Spool(const std::string& database_path, UtcClock now = SystemUtcNow);

  // Stores one observation row and keeps the newest 5,000, in one transaction.
  // Throws RowTooLargeError ("observation exceeds max row size") for JSON over
  // 16,384 UTF-8 bytes, or sqlite::Error after rolling back.
  void Append(std::string_view json);

  // Stores one capture row (`seq` 0 for the header) and then evicts whole
  // captures, oldest first, until at most 20,000 rows remain; this may evict
  // the row's own capture. One transaction. Throws RowTooLargeError ("capture
  // row exceeds max row size") for JSON over 98,304 bytes, or sqlite::Error
  // after rolling back. Returns the new row's id.
  std::int64_t AppendCaptureRow(std::string_view capture_id, std::int32_t seq, bool final,
                                std::string_view json);

  // Sets `final` on the newest row of the capture; no rows, no change.
  void MarkCaptureFinal(std::string_view capture_id);

  // Deletes every row of the capture.
  void DeleteCapture(std::string_view capture_id);

  // Deletes the capture rows with these ids (as AppendCaptureRow returned them), in one
  // transaction; ids already gone are skipped.
  void DeleteCaptureRows(std::span<const std::int64_t> row_ids);

  // Number of capture rows, read inside the caller's transaction.
  std::int64_t CountCaptureRows(const sqlite::Transaction& transaction);

  // Runs one statement without parameters or results.
  void Exec(std::string_view sql);

  // Closes the connection; later calls throw std::logic_error.
  void Dispose();

 private:
  sqlite::Connection connection_;
  UtcClock now_;
};

}  // namespace velmora::spool
