/*
 * Wraps PCRE2 compilation and matching for 8-bit subjects. A pattern is compiled once and then
 * shared, read-only, by the copies of its Pattern, while each match attempt allocates its own
 * match data. Both public searches go through match_at, which turns PCRE2's offsets into views of
 * the subject.
 */
#include "pattern.h"

#include "pattern_code.h"

namespace sampler {

PatternCode compile_pattern_code(std::string_view pattern, uint32_t extra_options) {
  // A unique_ptr with a function pointer as deleter has no default constructor, so the empty
  // result is built by hand.
  PatternCode none(nullptr, &pcre2_code_free);
  std::unique_ptr<pcre2_compile_context, decltype(&pcre2_compile_context_free)> context(
      pcre2_compile_context_create(nullptr), &pcre2_compile_context_free);
  if (!context) return none;
  // Only a line feed ends a line, whatever the library was built with.
  pcre2_set_newline(context.get(), PCRE2_NEWLINE_LF);
  int error = 0;
  PCRE2_SIZE offset = 0;
  return PatternCode(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                   PCRE2_UTF | PCRE2_MATCH_INVALID_UTF | extra_options, &error,
                                   &offset, context.get()),
                     &pcre2_code_free);
}

struct Pattern::Code {
  PatternCode code;
};

std::optional<Pattern> Pattern::compile(std::string_view pattern) {
  PatternCode code = compile_pattern_code(pattern);
  if (!code) return std::nullopt;
  return Pattern(std::make_shared<const Code>(Code{std::move(code)}));
}

// The returned views point into `subject`, which must outlive them. `end` is set only on a match.
std::optional<Pattern::Groups> Pattern::match_at(std::string_view subject, size_t offset,
                                                 size_t& end) const {
  std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> data(
      pcre2_match_data_create_from_pattern(code_->code.get(), nullptr), &pcre2_match_data_free);
  if (!data) return std::nullopt;
  const int rc = pcre2_match(code_->code.get(), reinterpret_cast<PCRE2_SPTR>(subject.data()),
                             subject.size(), offset, 0, data.get(), nullptr);
  // Negative values mean no match or an error, and both give an empty result.
  if (rc <= 0) return std::nullopt;
  const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
  Groups groups;
  for (int i = 0; i < rc; ++i) {
    // A group that took no part in the match keeps its place as an empty view. Unset groups after
    // the last matched one are absent, because rc stops there, so check size() before indexing.
    if (ovector[2 * i] == PCRE2_UNSET)
      groups.emplace_back();
    else
      groups.push_back(subject.substr(ovector[2 * i], ovector[2 * i + 1] - ovector[2 * i]));
  }
  end = ovector[1];
  return groups;
}

std::optional<Pattern::Groups> Pattern::first_match(std::string_view subject) const {
  size_t end = 0;
  return match_at(subject, 0, end);
}

void Pattern::for_each_match(std::string_view subject,
                             const std::function<void(const Groups&)>& f) const {
  size_t offset = 0;
  while (offset <= subject.size()) {
    size_t end = 0;
    // Passing the whole subject with an offset, not a substring, lets lookbehinds and anchors see
    // the text before the offset.
    const auto groups = match_at(subject, offset, end);
    if (!groups) return;
    f(*groups);
    // An empty match must not stall the scan; none of our patterns can produce one.
    offset = end > offset || !(*groups)[0].empty() ? end : end + 1;
  }
}

}  // namespace sampler
