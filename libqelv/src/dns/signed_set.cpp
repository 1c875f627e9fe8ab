/*
 * Finds a signature of a record set that verifies under a zone's keys, and works out how long the
 * signed data may be kept. holding_signature walks the signatures, has keys_named_by narrow the
 * keys to a few candidates, and leaves the cryptographic check to ldns. The candidate lists only
 * borrow the caller's records.
 */
#include "dns/signed_set.h"

#include <algorithm>
#include <memory>

namespace qelv::dns {

namespace {

// A list that points into another one: it owns none of its records.
struct ShallowFree {
  // Frees the list alone; ldns_rr_list_deep_free would also destroy the caller's keys.
  void operator()(ldns_rr_list* l) const { ldns_rr_list_free(l); }
};
using ShallowList = std::unique_ptr<ldns_rr_list, ShallowFree>;

ShallowList shallow_list() {
  ShallowList list(ldns_rr_list_new());
  if (!list) throw std::bad_alloc();
  return list;
}

// The keys `sig` names by tag and algorithm, at most kMaxKeysPerSignature of them.
ShallowList keys_named_by(const ldns_rr* sig, const ldns_rr_list* keys) {
  ShallowList named = shallow_list();
  const ldns_rdf* tag = ldns_rr_rrsig_keytag(sig);
  const ldns_rdf* algorithm = ldns_rr_rrsig_algorithm(sig);
  // The empty list makes holding_signature move on to the next signature.
  if (tag == nullptr || algorithm == nullptr) return named;
  for (std::size_t i = 0;
       i < ldns_rr_list_rr_count(keys) && ldns_rr_list_rr_count(named.get()) < kMaxKeysPerSignature;
       ++i) {
    ldns_rr* key = ldns_rr_list_rr(keys, i);
    const ldns_rdf* key_algorithm = ldns_rr_dnskey_algorithm(key);
    // A tag is a checksum that different keys can share, so a match only makes the key a
    // candidate.
    if (key_algorithm == nullptr || ldns_calc_keytag(key) != ldns_rdf2native_int16(tag) ||
        ldns_rdf2native_int8(key_algorithm) != ldns_rdf2native_int8(algorithm))
      continue;
    if (!ldns_rr_list_push_rr(named.get(), key)) throw std::bad_alloc();
  }
  return named;
}

}  // namespace

const ldns_rr* holding_signature(const SignedSet& set, const ldns_rr_list* keys,
                                 const ldns_rdf* zone) {
  std::size_t tried = 0;
  for (std::size_t i = 0; i < ldns_rr_list_rr_count(set.signatures.get()); ++i) {
    ldns_rr* sig = ldns_rr_list_rr(set.signatures.get(), i);
    const ldns_rdf* signer = ldns_rr_rrsig_signame(sig);
    if (signer == nullptr || ldns_dname_compare(signer, zone) != 0) continue;
    // Signatures by other signers are skipped uncounted, but one without a matching key counts.
    // With a cap of 8, the ninth by the zone ends the search.
    if (tried++ == kMaxSignaturesPerSet) return nullptr;
    ShallowList named = keys_named_by(sig, keys);
    if (ldns_rr_list_rr_count(named.get()) == 0) continue;
    ShallowList good = shallow_list();
    if (ldns_verify_rrsig_keylist(set.records.get(), sig, named.get(), good.get()) ==
        LDNS_STATUS_OK)
      return sig;
  }
  return nullptr;
}

uint32_t lifetime_under(const ldns_rr* rrsig, uint32_t ttl, std::time_t now) {
  const ldns_rdf* expiration = ldns_rr_rrsig_expiration(rrsig);
  if (expiration == nullptr) return 0;
  // Serial-number arithmetic on 32-bit seconds (RFC 4034 section 3.1.5).
  const auto left =
      static_cast<int32_t>(ldns_rdf2native_int32(expiration) - static_cast<uint32_t>(now));
  // With 60 seconds left, a TTL of 3600 becomes 60 and a TTL of 30 stays. The signed difference
  // also holds across the 32-bit wrap: expiration 100 and now 4294967280 leave 116 seconds.
  return left <= 0 ? 0 : std::min(ttl, static_cast<uint32_t>(left));
}

}  // namespace qelv::dns
