// Lenient date-time parsing and the fixed `received_at` form.
//
// Instants are 64-bit counts of 100-nanosecond ticks since 0001-01-01T00:00:00
// UTC on the proleptic Gregorian calendar, valid for the years 1 to 9999. That
// range fits easily in 64 bits, unlike nanoseconds since 1970, which wrap
// before the year 2300.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::spool {

using Ticks = std::int64_t;

inline constexpr Ticks kTicksPerSecond = 10'000'000;
// 9999-12-31T23:59:59.9999999, the last representable instant.
inline constexpr Ticks kMaxTicks = 3'155'378'975'999'999'999;
// 1970-01-01T00:00:00 UTC.
inline constexpr Ticks kUnixEpochTicks = 621'355'968'000'000'000;

// How a text that carries no zone designator is read.
enum class ZonelessAs { kLocalTime, kUtc };

// Parses `text` and returns the instant in UTC ticks, or nothing when the text
// is not a date-time this parser knows or lies outside the years 1 to 9999 once
// converted to UTC. Surrounding white space is ignored; names are English and
// case-insensitive. Accepted forms:
//   - ISO 8601: "2025-05-01", "2025-05-01T10:00", "2025-05-01 10:00:00.1234567",
//     each optionally followed by "Z" or a numeric offset ("+02:00", "+0200",
//     "+02"); fractions beyond seven digits are rounded to the tick;
//   - RFC 1123 and its relatives: "Thu, 01 May 2025 10:00:00 GMT", with the day
//     name optional but, when given, required to match the date; the zone may be
//     "GMT", "UTC", "Z", a numeric offset or absent.
// A date alone means midnight. A text without a zone is taken as the machine's
// local time (through the C library's time zone, so TZ applies) or as UTC,
// as `zoneless` says.
std::optional<Ticks> ParseDateTimeUtc(std::string_view text, ZonelessAs zoneless);

// Writes a UTC instant as "2025-05-01T10:00:00.1234567+00:00": seven fractional
// digits and the offset always written +00:00. `utc` must lie in [0, kMaxTicks].
std::string FormatReceivedAt(Ticks utc);

}  // namespace velmora::spool
