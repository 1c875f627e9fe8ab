// A compiled PCRE2 pattern matched against raw bytes. Patterns are UTF-8 aware (a dot is
// one whole character) yet accept subjects with invalid UTF-8, which simply never match
// a character.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sampler {

class Pattern {
 public:
  // Empty when the pattern does not compile.
  static std::optional<Pattern> compile(std::string_view pattern);

  // Group texts of a match; index 0 is the whole match.
  using Groups = std::vector<std::string_view>;

  std::optional<Groups> first_match(std::string_view subject) const;
  // Successive non-overlapping matches, in order.
  void for_each_match(std::string_view subject, const std::function<void(const Groups&)>& f) const;

 private:
  struct Code;
  explicit Pattern(std::shared_ptr<const Code> code) : code_(std::move(code)) {}
  std::optional<Groups> match_at(std::string_view subject, size_t offset, size_t& end) const;

  std::shared_ptr<const Code> code_;
};

}  // namespace sampler
