// UTF-8 helpers for the tools' text output: validation, lossy decoding (each invalid
// sequence becomes U+FFFD), and trimming / splitting at Unicode White_Space.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sampler {

bool is_valid_utf8(std::string_view bytes);

// The bytes as UTF-8, each maximal invalid subsequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

bool is_unicode_white_space(char32_t code_point);

// Both expect valid UTF-8.
std::string_view trim_white_space(std::string_view text);
std::vector<std::string_view> split_white_space(std::string_view text);

}  // namespace sampler
