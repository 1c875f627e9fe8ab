#include "gpu_usage.h"

#include <charconv>

#include "pattern.h"

namespace sampler {
namespace {

// The last match's number that fits a signed 32-bit value; `value` is kept otherwise.
int32_t last_number(std::string_view listing, std::string_view pattern, size_t group,
                    int32_t value) {
  const auto compiled = Pattern::compile(pattern);
  if (!compiled) return value;
  compiled->for_each_match(listing, [&](const Pattern::Groups& groups) {
    if (groups.size() <= group) return;
    const std::string_view digits = groups[group];
    int32_t n = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    if (ec == std::errc() && end == digits.data() + digits.size()) value = n;
  });
  return value;
}

}  // namespace

int32_t parse_gpu_usage(std::string_view listing) {
  int32_t value = last_number(listing, R"re("GPU Activity(.{3})"=([0-9]+))re", 2, 0);
  if (value == 0) value = last_number(listing, R"re("GPU Core Utilization"=([0-9]+))re", 1, 0);
  if (value == 0) value = last_number(listing, R"re("Device Utilization %"=([0-9]+))re", 1, 0);
  return value;
}

Result<int32_t, CommandFailure> read_gpu_usage(const ToolPaths& tools) {
  auto listing = run_command(tools.shell, {"-c", tools.accelerator_command}, {.search_path = true});
  if (!listing.ok()) return listing.error();
  return parse_gpu_usage(listing.value());
}

}  // namespace sampler
