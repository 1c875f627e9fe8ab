#include "date_time.h"

#include <time.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>

namespace velmora::spool {
namespace {

using std::chrono::day;
using std::chrono::month;
using std::chrono::sys_days;
using std::chrono::year;
using std::chrono::year_month_day;

constexpr Ticks kTicksPerDay = 86'400 * kTicksPerSecond;
// Days from 0001-01-01 to 1970-01-01.
constexpr std::int64_t kDaysBeforeUnixEpoch = kUnixEpochTicks / kTicksPerDay;
constexpr int kMaxOffsetMinutes = 14 * 60;

constexpr std::array<std::string_view, 12> kMonthNames = {
    "january", "february", "march",     "april",   "may",      "june",
    "july",    "august",   "september", "october", "november", "december"};
constexpr std::array<std::string_view, 7> kDayNames = {"sunday",   "monday", "tuesday", "wednesday",
                                                       "thursday", "friday", "saturday"};

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The fields read from a text, before any zone conversion.
struct Fields {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  Ticks fraction = 0;                 // in ticks, may reach a whole second after rounding
  std::optional<int> weekday;         // 0 = Sunday, when the text names one
  std::optional<int> offset_minutes;  // east of UTC; nothing when the text has no zone
};

class Cursor {
 public:
  explicit Cursor(std::string_view text) : text_(text) {}

  bool AtEnd() const { return pos_ == text_.size(); }
  char Peek() const { return AtEnd() ? '\0' : text_[pos_]; }
  void Skip() { ++pos_; }

  bool Accept(char c) {
    if (Peek() != c) return false;
    ++pos_;
    return true;
  }

  bool SkipSpaces() {
    const std::size_t start = pos_;
    while (!AtEnd() && IsSpace(text_[pos_])) ++pos_;
    return pos_ != start;
  }

  // Reads between `min` and `max` digits; fails when fewer than `min` follow.
  bool Digits(int min, int max, int& value) {
    int count = 0;
    value = 0;
    while (count < max && IsDigit(Peek())) {
      value = value * 10 + (text_[pos_] - '0');
      ++pos_;
      ++count;
    }
    return count >= min;
  }

  std::string_view Word() {
    const std::size_t start = pos_;
    while (!AtEnd() && IsLetter(text_[pos_])) ++pos_;
    return text_.substr(start, pos_ - start);
  }

  // Reads the digits after the decimal point into ticks, rounding half up at
  // the eighth digit.
  bool Fraction(Ticks& ticks) {
    if (!IsDigit(Peek())) return false;
    ticks = 0;
    int count = 0;
    bool round_up = false;
    for (; IsDigit(Peek()); ++pos_, ++count) {
      const int digit = text_[pos_] - '0';
      if (count < 7) ticks = ticks * 10 + digit;
      if (count == 7) round_up = digit >= 5;
    }
    for (; count < 7; ++count) ticks *= 10;
    if (round_up) ++ticks;
    return true;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// Matches a full English name or its three-letter abbreviation.
template <std::size_t N>
std::optional<int> NameIndex(std::string_view word, const std::array<std::string_view, N>& names) {
  if (word.size() < 3) return std::nullopt;
  for (std::size_t i = 0; i < N; ++i) {
    const std::string_view name = names[i];
    if (word.size() != 3 && word.size() != name.size()) continue;
    bool same = true;
    for (std::size_t k = 0; k < word.size() && same; ++k) same = Lower(word[k]) == name[k];
    if (same) return static_cast<int>(i);
  }
  return std::nullopt;
}

bool EqualsIgnoringCase(std::string_view word, std::string_view lower) {
  if (word.size() != lower.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (Lower(word[i]) != lower[i]) return false;
  }
  return true;
}

// "HH:MM", "HH:MM:SS" or "HH:MM:SS.fff…".
bool ParseTime(Cursor& in, Fields& f) {
  if (!in.Digits(1, 2, f.hour) || !in.Accept(':') || !in.Digits(2, 2, f.minute)) return false;
  if (in.Accept(':')) {
    if (!in.Digits(2, 2, f.second)) return false;
    if (in.Accept('.') && !in.Fraction(f.fraction)) return false;
  }
  return true;
}

// "+HH:MM", "+HHMM" or "+HH" (and the same with "-").
bool ParseNumericOffset(Cursor& in, Fields& f) {
  const bool negative = in.Peek() == '-';
  if (!in.Accept('+') && !in.Accept('-')) return false;
  int hours = 0;
  int minutes = 0;
  if (!in.Digits(2, 2, hours)) return false;
  if (in.Accept(':')) {
    if (!in.Digits(2, 2, minutes)) return false;
  } else if (IsDigit(in.Peek()) && !in.Digits(2, 2, minutes)) {
    return false;
  }
  if (minutes > 59) return false;
  const int total = hours * 60 + minutes;
  if (total > kMaxOffsetMinutes) return false;
  f.offset_minutes = negative ? -total : total;
  return true;
}

// An optional zone after the time: "Z", "GMT", "UTC" or a numeric offset, with
// or without a space before it.
bool ParseOptionalZone(Cursor& in, Fields& f) {
  in.SkipSpaces();
  if (in.AtEnd()) return true;
  if (in.Peek() == '+' || in.Peek() == '-') return ParseNumericOffset(in, f);
  const std::string_view word = in.Word();
  if (EqualsIgnoringCase(word, "z") || EqualsIgnoringCase(word, "gmt") ||
      EqualsIgnoringCase(word, "utc")) {
    f.offset_minutes = 0;
    return true;
  }
  return false;
}

// 2025-05-01[(T| )10:00[:00[.fff]]][zone]
bool ParseIso(Cursor& in, Fields& f) {
  if (!in.Digits(4, 4, f.year) || !in.Accept('-') || !in.Digits(2, 2, f.month) || !in.Accept('-') ||
      !in.Digits(2, 2, f.day)) {
    return false;
  }
  if (in.AtEnd()) return true;
  if (in.Accept('T') || in.Accept('t')) {
    if (!ParseTime(in, f)) return false;
  } else {
    in.SkipSpaces();
    if (in.AtEnd()) return true;
    if (!ParseTime(in, f)) return false;
  }
  return ParseOptionalZone(in, f);
}

// [Thu[,]] 01 May 2025 [10:00[:00]] [zone]
bool ParseNamed(Cursor& in, Fields& f) {
  if (IsLetter(in.Peek())) {
    f.weekday = NameIndex(in.Word(), kDayNames);
    if (!f.weekday) return false;
    in.Accept(',');
    if (!in.SkipSpaces()) return false;
  }
  if (!in.Digits(1, 2, f.day) || !in.SkipSpaces()) return false;
  const std::optional<int> month_index = NameIndex(in.Word(), kMonthNames);
  if (!month_index || !in.SkipSpaces()) return false;
  f.month = *month_index + 1;
  if (!in.Digits(4, 4, f.year)) return false;
  in.SkipSpaces();
  if (in.AtEnd()) return true;
  if (!ParseTime(in, f)) return false;
  return ParseOptionalZone(in, f);
}

// Local wall-clock ticks of the fields (no zone applied), or nothing for an
// impossible date or time.
std::optional<Ticks> WallTicks(const Fields& f) {
  if (f.year < 1 || f.hour > 23 || f.minute > 59 || f.second > 59) return std::nullopt;
  const year_month_day date{year{f.year}, month{static_cast<unsigned>(f.month)},
                            day{static_cast<unsigned>(f.day)}};
  if (!date.ok()) return std::nullopt;
  const sys_days days{date};
  if (f.weekday && std::chrono::weekday{days}.c_encoding() != static_cast<unsigned>(*f.weekday)) {
    return std::nullopt;
  }
  const std::int64_t day_number = days.time_since_epoch().count() + kDaysBeforeUnixEpoch;
  return day_number * kTicksPerDay +
         (static_cast<Ticks>(f.hour) * 3600 + f.minute * 60 + f.second) * kTicksPerSecond +
         f.fraction;
}

// Reads the fields as the machine's local time and returns UTC ticks. A time
// inside a daylight-saving gap is read with the offset in force before it.
std::optional<Ticks> LocalToUtc(const Fields& f) {
  tm wall{};
  wall.tm_year = f.year - 1900;
  wall.tm_mon = f.month - 1;
  wall.tm_mday = f.day;
  wall.tm_hour = f.hour;
  wall.tm_min = f.minute;
  wall.tm_sec = f.second;
  wall.tm_isdst = -1;
  errno = 0;
  const time_t seconds = mktime(&wall);
  if (seconds == static_cast<time_t>(-1) && errno != 0) return std::nullopt;
  return kUnixEpochTicks + static_cast<Ticks>(seconds) * kTicksPerSecond + f.fraction;
}

}  // namespace

std::optional<Ticks> ParseDateTimeUtc(std::string_view text, ZonelessAs zoneless) {
  Cursor in(text);
  in.SkipSpaces();
  Fields f;
  bool parsed = false;
  {
    Cursor iso = in;
    if (ParseIso(iso, f)) {
      iso.SkipSpaces();
      parsed = iso.AtEnd();
    }
  }
  if (!parsed) {
    f = Fields{};
    Cursor named = in;
    if (ParseNamed(named, f)) {
      named.SkipSpaces();
      parsed = named.AtEnd();
    }
  }
  if (!parsed) return std::nullopt;

  const std::optional<Ticks> wall = WallTicks(f);
  if (!wall) return std::nullopt;
  std::optional<Ticks> utc = *wall;
  if (f.offset_minutes) {
    *utc -= static_cast<Ticks>(*f.offset_minutes) * 60 * kTicksPerSecond;
  } else if (zoneless == ZonelessAs::kLocalTime) {
    utc = LocalToUtc(f);
  }
  if (!utc || *utc < 0 || *utc > kMaxTicks) return std::nullopt;
  return utc;
}

std::string FormatReceivedAt(Ticks utc) {
  const std::int64_t day_number = utc / kTicksPerDay;
  Ticks rest = utc % kTicksPerDay;
  const year_month_day date{sys_days{std::chrono::days{day_number - kDaysBeforeUnixEpoch}}};
  const int hour = static_cast<int>(rest / (3600 * kTicksPerSecond));
  rest %= 3600 * kTicksPerSecond;
  const int minute = static_cast<int>(rest / (60 * kTicksPerSecond));
  rest %= 60 * kTicksPerSecond;
  const int second = static_cast<int>(rest / kTicksPerSecond);
  const long fraction = static_cast<long>(rest % kTicksPerSecond);
  char out[64];
  std::snprintf(out, sizeof out, "%04d-%02u-%02uT%02d:%02d:%02d.%07ld+00:00",
                static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()), hour, minute, second, fraction);
  return out;
}

}  // namespace velmora::spool
