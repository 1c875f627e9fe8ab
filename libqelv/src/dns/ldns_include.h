// ldns for C++ code. Without <stdbool.h> first, ldns defines bool, true and false as
// macros, which breaks the standard headers that come after it.
#pragma once

// clang-format off
#include <stdbool.h>  // NOLINT(modernize-deprecated-headers)
#include <ldns/ldns.h>
// clang-format on
