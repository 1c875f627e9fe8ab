// UTF-8 helpers of the host. Text in memory is always well-formed UTF-8: bytes that came
// from outside are decoded with replacement first, one U+FFFD for each maximal ill-formed
// subsequence, so every later step can count and escape characters without failing.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velmora::host {

inline constexpr char32_t kReplacementCharacter = U'\uFFFD';

// Decodes the code point that starts at `pos` and advances `pos` past it. An ill-formed
// sequence gives U+FFFD and advances past its maximal subpart (at least one byte).
// Requires pos < bytes.size().
char32_t DecodeUtf8At(std::string_view bytes, std::size_t& pos);

// True when `bytes` is well-formed UTF-8 (no surrogates, no overlong forms, at most U+10FFFF).
bool IsValidUtf8(std::string_view bytes);

// `bytes` as well-formed UTF-8, with each maximal ill-formed subsequence replaced by U+FFFD.
std::string DecodeUtf8Lossy(std::string_view bytes);

// Appends the UTF-8 form of a code point (a surrogate or a value above U+10FFFF is written
// as U+FFFD).
void AppendUtf8(std::string& out, char32_t code_point);

// The length of the text in UTF-16 code units, the unit in which the host's text limits are
// stated. Ill-formed bytes count as one unit per replacement character.
std::size_t Utf16Length(std::string_view utf8);

}  // namespace velmora::host
