// The one requirement form the code-signing stand-in understands: signed under the
// anchor, by a leaf certificate whose organisational unit is a given team identifier:
//   anchor apple generic and certificate leaf[subject.OU] = "TEAM"
// with TEAM made of ASCII letters and digits. Any other text is refused, so a
// requirement can never be read more loosely than it was written.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The team identifier of a requirement of that form, or nothing for any other text.
std::optional<std::string> team_of_requirement(std::string_view text);
