// Invariant (culture-independent) lower-casing, as the host applies it to identifiers and
// header names: each code point is mapped by its simple Unicode lower-case mapping, so the
// result never depends on the machine's locale and never changes the number of code points.
#pragma once

#include <string>
#include <string_view>

namespace velmora::host {

// `utf8` lower-cased code point by code point; ill-formed bytes become U+FFFD.
std::string ToLowerInvariant(std::string_view utf8);

}  // namespace velmora::host
