// The byte-exact pieces of the host's JSON output: escaped strings and numbers. The output
// is pure ASCII, so its length in bytes is its length in characters.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velmora::host {

// Appends `utf8` as a quoted JSON string. U+0020..U+007E stay as they are except
// " & ' + < > \ ` ; \b \t \n \f \r and \\ use their short escapes; the quotation mark and
// every other character use \uXXXX with upper-case hex, characters above U+FFFF as their
// surrogate pair. Ill-formed UTF-8 is written as U+FFFD.
void AppendJsonString(std::string& out, std::string_view utf8);

void AppendJsonInt(std::string& out, int64_t value);

// The shortest digits that read back as the same double: plain notation for magnitudes from
// 0.0001 up to below 1E+17, else d.dddE+XX with at least two exponent digits. -0 stays -0.
// NaN and infinities have no JSON form; the host never produces them (they are written as
// null rather than as invalid JSON).
void AppendJsonDouble(std::string& out, double value);

}  // namespace velmora::host
