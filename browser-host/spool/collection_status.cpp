#include "collection_status.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "date_time.h"
#include "status_file.h"

namespace velmora::spool {
namespace {

// The whole status file, or nothing. Opening never blocks, so a FIFO in its place cannot
// hold up the host; anything but a regular file, and any file over the bound, is refused
// (the size is checked before the read and by the read itself, for a file that grows).
std::optional<std::string> ReadStatusText(const std::string& path) {
  struct Descriptor {
    ~Descriptor() {
      if (fd >= 0) ::close(fd);
    }
    const int fd;
  } file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
  if (file.fd < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      st.st_size > static_cast<off_t>(CollectionStatus::kMaxFileBytes)) {
    return std::nullopt;
  }
  std::string text;
  char chunk[4096];
  for (;;) {
    const ssize_t n = ::read(file.fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) return text;
    text.append(chunk, static_cast<std::size_t>(n));
    if (text.size() > CollectionStatus::kMaxFileBytes) return std::nullopt;
  }
}

// Reads and parses the status file; nothing on any failure. A path holding
// ".." is refused before the disk is touched.
std::optional<StatusFile> ReadStatus(std::string_view path) {
  if (path.empty() || path.find("..") != std::string_view::npos) return std::nullopt;
  const std::optional<std::string> text = ReadStatusText(std::string(path));
  if (!text) return std::nullopt;
  try {
    return StatusJsonContext::Deserialize(*text);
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
