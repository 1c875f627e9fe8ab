// GUID texts as the extension may send them, and the one form the host stores.
//
// Accepted, with hexadecimal digits in either case and white space around the whole text:
//   N  32 digits                                  00112233445566778899aabbccddeeff
//   D  8-4-4-4-12 digits with hyphens             00112233-4455-6677-8899-aabbccddeeff
//   B  the D form in braces                       {00112233-4455-6677-8899-aabbccddeeff}
//   P  the D form in parentheses                  (00112233-4455-6677-8899-aabbccddeeff)
//   X  {0x00112233,0x4455,0x6677,{0x88,0x99,0xaa,0xbb,0xcc,0xdd,0xee,0xff}}
// In the X form each number carries a 0x (or 0X) prefix and one to 8, 4, 4 and 2 digits
// respectively; nothing else may appear inside the text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmora::host {

// The GUID in its canonical form (36 characters, lower case, 8-4-4-4-12), or nothing when
// `text` is not one of the accepted forms.
std::optional<std::string> ParseGuid(std::string_view text);

}  // namespace velmora::host
