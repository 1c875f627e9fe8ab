// One record set with the signatures that cover it, and which of those signatures holds
// under a zone's keys, within a bounded amount of work.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

#include "dns/ldns_ptr.h"

namespace qelv::dns {

struct SignedSet {
  RrList records = new_list();
  RrList signatures = new_list();
  uint32_t ttl = 0;
};

// A zone signs a set once per key algorithm it uses, twice during a rollover: a handful of
// signatures is all an honest set carries. More would let a server make each lookup try
// signature after signature for nothing (KeyTrap), so later ones are not tried.
inline constexpr std::size_t kMaxSignaturesPerSet = 8;
// A signature is tried only with the keys whose tag and algorithm it names; tags collide
// by chance rarely, so more than a few such keys are made on purpose to cost work.
inline constexpr std::size_t kMaxKeysPerSignature = 4;

// The first of the set's signatures by `zone` that holds under one of `keys` now, among
// the first kMaxSignaturesPerSet by `zone`; null when none does. Points into `set`.
const ldns_rr* holding_signature(const SignedSet& set, const ldns_rr_list* keys,
                                 const ldns_rdf* zone);

// How long what `rrsig` vouches for may be kept: its TTL, but no longer than until the
// signature expires (`now` as wall-clock seconds).
uint32_t lifetime_under(const ldns_rr* rrsig, uint32_t ttl, std::time_t now);

}  // namespace qelv::dns
