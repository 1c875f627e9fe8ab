#include "platform/requirement_text.h"

#include <algorithm>

std::optional<std::string> team_of_requirement(std::string_view text) {
  constexpr std::string_view kPrefix = "anchor apple generic and certificate leaf[subject.OU] = \"";
  if (!text.starts_with(kPrefix) || !text.ends_with('"')) return std::nullopt;
  std::string_view team = text.substr(kPrefix.size());
  if (team.empty()) return std::nullopt;
  team.remove_suffix(1);
  const bool plain = std::all_of(team.begin(), team.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
  });
  if (team.empty() || !plain) return std::nullopt;
  return std::string(team);
}
