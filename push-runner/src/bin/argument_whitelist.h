// The only argument texts the launcher passes on to a tool: the options "--revision",
// "--config-id" and "--action-id", and plain tokens of ASCII letters, digits, hyphens,
// full stops and underscores that begin with a letter, a digit or an underscore.
// Everything else, including any other text that begins with a hyphen, is refused.
#pragma once

#include <string_view>

namespace push_runner {

bool is_accepted_argument(std::string_view argument);

}  // namespace push_runner
