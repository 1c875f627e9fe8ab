// Turns the outcome of one lookup into the status word and flags of its result record.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "dns/lookup_result.h"

namespace qelv::dns {

enum class DnssecUpdate { Unchanged, NotValid, Valid };

struct Classification {
  std::string status;
  bool responded = false;
  bool timed_out = false;
  DnssecUpdate dnssec = DnssecUpdate::Unchanged;
  bool operator==(const Classification&) const = default;
};

// Status words fit 15 bytes; longer error texts are cut between characters.
inline constexpr std::size_t kStatusCapacity = 15;

Classification classify_response_code(uint16_t rcode, bool popular, bool validate);
Classification classify_resolve_error(const LookupError& error, bool popular, bool validate,
                                      std::string_view text);

}  // namespace qelv::dns
