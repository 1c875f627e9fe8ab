// The sampler's entry: dispatch on the mode argument, print one line of JSON, and the
// exit status (0, or 101 after a fatal "-s" step or a failed write to standard output).
#pragma once

#include <string_view>
#include <vector>

#include "environment.h"

namespace sampler {

inline constexpr int kExitFatal = 101;

// `args` as main receives them, program name first.
int run_sampler(const std::vector<std::string_view>& args, const Environment& env, int out_fd,
                int err_fd);

}  // namespace sampler
