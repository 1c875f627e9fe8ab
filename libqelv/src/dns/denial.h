// What NSEC and NSEC3 records prove about the names of their zone (RFC 4035 section 5.4,
// RFC 5155 section 8, RFC 6840 section 4). The records given are already verified: their
// signatures hold under the validated keys of `zone`, which signed every one of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "dns/ldns_ptr.h"

namespace qelv::dns {

// NSEC3 records hashed with more iterations than this prove nothing here: a server could
// otherwise make each lookup hash for as long as it likes (65535 iterations per name and
// record). RFC 9276 section 3.2 lets a validator treat them as insecure or as bogus; they
// count as no proof, so the lookup fails validation (SERVFAIL). 150 is the limit common
// validators settled on; zones signed today use 0.
inline constexpr uint16_t kMaxNsec3Iterations = 150;
// Distinct (hash parameters, name) pairs hashed for one proof. One NSEC3 chain needs a
// hash per label of the name and for a wildcard or two; records with many different
// salts would multiply that, so beyond this the remaining names count as unproven.
inline constexpr std::size_t kMaxNsec3Hashes = 256;

class DenialRecords {
 public:
  // Neither is copied: both must outlive the object.
  DenialRecords(const ldns_rr_list* records, const ldns_rdf* zone)
      : records_(records), zone_(zone) {}

  // `name` does not exist, nor a wildcard that could have answered for it.
  bool nxdomain(const ldns_rdf* name) const;
  // `name` has no record of `type` and no CNAME: the name itself, as an empty
  // non-terminal, or the wildcard that would answer for it.
  bool nodata(const ldns_rdf* name, uint16_t type) const;
  // An answer for `name` synthesised from the wildcard below a name of `source_labels`
  // labels: the next closer name does not exist, so nothing closer could have answered.
  bool no_closer_match(const ldns_rdf* name, uint8_t source_labels) const;

  enum class NoDs {
    NotProven,  // no proof, or the records say something else
    NotACut,    // `name` is inside `zone`, no delegation
    Unsigned,   // a delegation without DS records (opt-out included): the child is insecure
  };
  // What the denial of a DS record at `name` says of it.
  NoDs ds_absence(const ldns_rdf* name) const;

 private:
  bool nsec3() const;
  const ldns_rr* matching(const ldns_rdf* name) const;  // the record of `name` (its hash)
  const ldns_rr* covering(const ldns_rdf* name) const;  // one that shows `name` does not exist
  // The closest encloser of a name that does not exist: with NSEC from the record that
  // covers it, with NSEC3 by the closest encloser proof (and `cover` the record that
  // covers the next closer name). Null without a proof.
  Rdf closest_encloser(const ldns_rdf* name, const ldns_rr** cover) const;
  // The owner an NSEC3 record with `record`'s parameters has for `name`, hashed once per
  // parameter set; null when the hash fails or the hash budget is spent.
  const ldns_rdf* nsec3_hash(const ldns_rr* record, const ldns_rdf* name) const;

  const ldns_rr_list* records_;
  const ldns_rdf* zone_;
  mutable std::map<std::string, Rdf> hashes_;  // by parameters and name, in wire form
};

}  // namespace qelv::dns
