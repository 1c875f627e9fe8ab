#include "hardware_info.h"

#include <algorithm>
#include <charconv>
#include <nlohmann/json.hpp>

#include "command_runner.h"
#include "utf8_text.h"

namespace sampler {
namespace {

// Signed 64-bit decimal: an optional sign, one or more digits, nothing else.
std::optional<int64_t> parse_i64(std::string_view token) {
  std::string_view digits = token;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) digits.remove_prefix(1);
  if (digits.empty() ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  // from_chars takes a minus sign but no plus sign.
  const std::string_view text = token[0] == '+' ? digits : token;
  int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<std::string> tool_output(const std::string& program,
                                       const std::vector<std::string>& arguments) {
  auto out = run_command(program, arguments, {.stdin_null = true, .discard_stderr = true});
  if (!out.ok() || !is_valid_utf8(out.value())) return std::nullopt;
  return std::move(out.value());
}

}  // namespace

MetalSupport parse_metal_support(std::string_view report) {
  MetalSupport result;
  // The reader skips a byte-order mark; a report that starts with one is not JSON text.
  if (report.substr(0, 3) == "\xEF\xBB\xBF") return result;
  const auto json = nlohmann::json::parse(report.begin(), report.end(), nullptr, false);
  if (json.is_discarded() || !json.is_object()) return result;
  const auto displays = json.find("SPDisplaysDataType");
  if (displays == json.end() || !displays->is_array()) return result;
  for (const auto& display : *displays) {
    if (!display.is_object()) continue;
    if (const auto f = display.find("spdisplays_metalfamily");
        f != display.end() && f->is_string()) {
      const std::string family(trim_white_space(f->get_ref<const std::string&>()));
      if (!family.empty() && std::find(result.families.begin(), result.families.end(), family) ==
                                 result.families.end())
        result.families.push_back(family);
    }
    if (result.version) continue;
    if (const auto m = display.find("spdisplays_metal"); m != display.end() && m->is_string()) {
      const std::string_view version = trim_white_space(m->get_ref<const std::string&>());
      if (!version.empty()) result.version = std::string(version);
    }
  }
  return result;
}

std::vector<VolumePurgeable> parse_purgeable_volumes(std::string_view listing) {
  static constexpr std::string_view kIdentifier = "Device Identifier:";
  std::vector<VolumePurgeable> volumes;
  std::optional<std::string> identifier;
  size_t start = 0;
  while (start <= listing.size()) {
    size_t end = listing.find('\n', start);
    if (end == std::string_view::npos) end = listing.size();
    const std::string_view line = trim_white_space(listing.substr(start, end - start));
    start = end + 1;

    if (line.substr(0, kIdentifier.size()) == kIdentifier)
      identifier = std::string(trim_white_space(line.substr(kIdentifier.size())));
    if (line.find("Purgeable") == std::string_view::npos &&
        line.find("purgeable") == std::string_view::npos)
      continue;
    std::optional<int64_t> largest;
    for (const auto token : split_white_space(line))
      if (const auto v = parse_i64(token); v && (!largest || *v > *largest)) largest = v;
    if (largest && identifier) volumes.push_back({*identifier, *largest});
  }
  return volumes;
}

MetalSupport read_metal_support(const ToolPaths& tools) {
  const auto report = tool_output(tools.system_profiler, {"SPDisplaysDataType", "-json"});
  return report ? parse_metal_support(*report) : MetalSupport{};
}

std::vector<VolumePurgeable> read_purgeable_volumes(const ToolPaths& tools) {
  const auto listing = tool_output(tools.diskutil, {"info", "-all"});
  return listing ? parse_purgeable_volumes(*listing) : std::vector<VolumePurgeable>{};
}

Info collect_info(const ToolPaths& tools) {
  MetalSupport metal = read_metal_support(tools);
  Info info;
  info.MetalFamilies = std::move(metal.families);
  info.MetalVersion = std::move(metal.version);
  info.VolumePurgeable = read_purgeable_volumes(tools);
  return info;
}

}  // namespace sampler
