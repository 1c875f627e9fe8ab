// The SQL text the spool runs. The throughput bench runs these very statements straight
// on the SQLite C API as the host's peer, so the two cannot drift apart.
#pragma once

#include <string_view>

namespace velmora::spool {

// The opening statements, run in this order on every open. The last one gives SQLite a
// page cache that holds a full observations table (5,000 rows of up to 16 KiB would be
// more, but typical rows of 1-2 KB fit): the trim statement walks the newest 5,000 rows on
// every insert, and with the default 2 MB cache it read most of them back from the file
// each time. It changes no stored byte.
inline constexpr std::string_view kOpeningStatements[] = {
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

inline constexpr std::string_view kInsertObservation =
    "INSERT INTO observations(received_at, json) VALUES ($t, $j)";
inline constexpr std::string_view kTrimObservations =
    "DELETE FROM observations WHERE id <= (\n"
    "  SELECT id FROM observations ORDER BY id DESC LIMIT 1 OFFSET $max\n"
    ")";
inline constexpr std::string_view kInsertCaptureRow =
    "INSERT INTO capture_entries(capture_id, seq, final, received_at, json) "
    "VALUES ($c, $s, $f, $t, $j)";
inline constexpr std::string_view kCountCaptureRows = "SELECT COUNT(*) FROM capture_entries";
inline constexpr std::string_view kEvictOldestCapture =
    "DELETE FROM capture_entries WHERE capture_id = (\n"
    "  SELECT capture_id FROM capture_entries ORDER BY id ASC LIMIT 1\n"
    ")";
inline constexpr std::string_view kMarkFinal =
    "UPDATE capture_entries SET final = 1 WHERE id = "
    "(SELECT MAX(id) FROM capture_entries WHERE capture_id = $c)";
inline constexpr std::string_view kDeleteCapture =
    "DELETE FROM capture_entries WHERE capture_id = $c";
inline constexpr std::string_view kDeleteCaptureRow = "DELETE FROM capture_entries WHERE id = $id";

}  // namespace velmora::spool
