#include "collection_status.h"

#include <fstream>
#include <iterator>
#include <sstream>

#include "date_time.h"
#include "status_file.h"

namespace velmora::spool {
namespace {

// Reads and parses the status file; nothing on any failure. A path holding
// ".." is refused before the disk is touched.
std::optional<StatusFile> ReadStatus(std::string_view path) {
  if (path.empty() || path.find("..") != std::string_view::npos) return std::nullopt;
  std::ifstream file{std::string(path), std::ios::binary};
  if (!file) return std::nullopt;
  std::ostringstream text;
  text << file.rdbuf();
  if (file.bad()) return std::nullopt;
  try {
    return StatusJsonContext::Deserialize(text.str());
  } catch (const StatusJsonError&) {
    return std::nullopt;
  }
}

bool IsFresh(const StatusFile& status, Ticks now) {
  if (!status.UpdatedAt) return false;
  const std::optional<Ticks> updated = ParseDateTimeUtc(*status.UpdatedAt, ZonelessAs::kLocalTime);
  if (!updated) return false;
  const Ticks window_seconds = status.FreshnessSeconds && *status.FreshnessSeconds > 0
                                   ? *status.FreshnessSeconds
                                   : CollectionStatus::kDefaultFreshnessSeconds;
  return now - *updated < window_seconds * kTicksPerSecond;
}

}  // namespace

bool CollectionStatus::IsActive(std::string_view status_path, const UtcClock& now) {
  const std::optional<StatusFile> status = ReadStatus(status_path);
  return status && status->Active && IsFresh(*status, now());
}

std::optional<std::string> CollectionStatus::ReadDiagnosticUntil(std::string_view status_path,
                                                                 const UtcClock& now) {
  const std::optional<StatusFile> status = ReadStatus(status_path);
  if (!status || !status->DiagnosticUntil) return std::nullopt;
  const Ticks current = now();
  if (!IsFresh(*status, current)) return std::nullopt;
  const std::optional<Ticks> until = ParseDateTimeUtc(*status->DiagnosticUntil, ZonelessAs::kUtc);
  if (!until || *until <= current) return std::nullopt;
  return status->DiagnosticUntil;
}

}  // namespace velmora::spool
