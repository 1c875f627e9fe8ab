// One query sent and its reply received, the step every transport supplies.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dns/lookup_result.h"

namespace qelv::dns {

using Deadline = std::chrono::steady_clock::time_point;

// A reply that matched its query and what it says (read once, with the match), or why
// there is none.
struct Exchange {
  std::optional<LookupError> error;
  std::vector<uint8_t> reply;
  LookupResult outcome;
};

inline LookupError timeout_error() { return {LookupError::Kind::Timeout, 0, "request timed out"}; }
inline LookupError other_error(std::string text) {
  return {LookupError::Kind::Other, 0, std::move(text)};
}

}  // namespace qelv::dns
