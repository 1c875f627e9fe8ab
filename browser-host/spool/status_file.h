// The collection-status file that an outside program writes into the data
// directory, as a record, and its strict JSON reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace velmora::spool {

// File name of the status file inside the data directory.
inline constexpr std::string_view kStatusFileName = "browser-collection-status.json";

struct StatusFile {
  bool Active = false;
  std::optional<std::string> UpdatedAt;          // "updatedAt", a date-time text
  std::optional<std::int32_t> FreshnessSeconds;  // "freshnessSeconds"
  std::optional<std::string> DiagnosticUntil;    // "diagnosticUntil", a date-time text

  friend bool operator==(const StatusFile&, const StatusFile&) = default;
};

// "StatusFile { Active = True, UpdatedAt = 2025-05-01T10:00:00Z, FreshnessSeconds = 60,
// DiagnosticUntil =  }": an absent value prints as nothing.
std::string ToString(const StatusFile& status);
std::ostream& operator<<(std::ostream& out, const StatusFile& status);

// Why a status document was refused.
class StatusJsonError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads the status file's JSON. Member names match exactly and members of other
// names are skipped whatever their value; values must have their member's JSON
// type ("active" true or false, "freshnessSeconds" a 32-bit integer written
// without fraction or exponent, or null, the two texts strings or null);
// comments, trailing commas and nesting deeper than 64 levels are refused; a
// leading UTF-8 byte-order mark is skipped.
class StatusJsonContext {
 public:
  // The record, or nothing for the document `null`. Throws StatusJsonError.
  static std::optional<StatusFile> Deserialize(std::string_view json);
};

}  // namespace velmora::spool

template <>
struct std::hash<velmora::spool::StatusFile> {
  std::size_t operator()(const velmora::spool::StatusFile& status) const noexcept;
};
