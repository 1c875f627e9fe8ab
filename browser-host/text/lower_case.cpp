#include "text/lower_case.h"

#include <unicode/uchar.h>

#include "text/utf8.h"

namespace velmora::host {

std::string ToLowerInvariant(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    const char c = utf8[pos];
    if (static_cast<unsigned char>(c) < 0x80) {  // the common case needs no table look-up
      out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
      ++pos;
      continue;
    }
    AppendUtf8(out,
               static_cast<char32_t>(u_tolower(static_cast<UChar32>(DecodeUtf8At(utf8, pos)))));
  }
  return out;
}

}  // namespace velmora::host
