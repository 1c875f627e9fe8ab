// Whether collection is switched on and until when diagnostic capture runs, as
// the status file says. Both questions read the file afresh and never fail:
// any error (missing or unreadable file, one that is not a regular file or is
// larger than kMaxFileBytes, bad JSON, a path with "..") gives "inactive" and
// "no deadline". Safe to call from several threads.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "utc_clock.h"

namespace velmora::spool {

class CollectionStatus {
 public:
  // A file counts for this long after its "updatedAt" unless it names a
  // positive "freshnessSeconds".
  static constexpr int kDefaultFreshnessSeconds = 900;
  // A real status file is a few hundred bytes; a larger one is refused rather than
  // read on every question.
  static constexpr std::size_t kMaxFileBytes = 64 * 1024;

  // True when the file parses, says "active" true and is fresh: its
  // "updatedAt" (a text without a zone is local time) lies less than the
  // freshness window before `now` (a future one counts as fresh).
  static bool IsActive(std::string_view status_path, const UtcClock& now = SystemUtcNow);

  // The "diagnosticUntil" text exactly as written, when the file is fresh (the
  // active flag is not consulted) and that instant (a text without a zone is
  // UTC) lies strictly after `now`; otherwise nothing.
  static std::optional<std::string> ReadDiagnosticUntil(std::string_view status_path,
                                                        const UtcClock& now = SystemUtcNow);
};

}  // namespace velmora::spool
