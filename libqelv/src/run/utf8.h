// The two UTF-8 questions the runs ask of outside text: is it valid, and where may it be
// cut without splitting a character.
#pragma once

#include <cstddef>
#include <string_view>

namespace qelv {

bool is_valid_utf8(std::string_view text);

// The longest prefix of at most `max_bytes` bytes that ends between two characters.
std::string_view cut_at_char_boundary(std::string_view text, std::size_t max_bytes);

}  // namespace qelv
