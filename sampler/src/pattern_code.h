// The one PCRE2 compile behind every sampler pattern, open to callers that need the raw code
// (a test counting match steps adds PCRE2_AUTO_CALLOUT).
#pragma once

#ifndef PCRE2_CODE_UNIT_WIDTH
#define PCRE2_CODE_UNIT_WIDTH 8
#endif
#include <pcre2.h>

#include <cstdint>
#include <memory>
#include <string_view>

namespace sampler {

using PatternCode = std::unique_ptr<pcre2_code, decltype(&pcre2_code_free)>;

// `pattern` compiled with the sampler's options plus `extra_options`; empty when it does not
// compile.
PatternCode compile_pattern_code(std::string_view pattern, uint32_t extra_options = 0);

}  // namespace sampler
