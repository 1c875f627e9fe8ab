#include "dns/denial.h"

#include <string>

#include "dns/dname.h"

namespace qelv::dns {

namespace {

Rdf owned(ldns_rdf* rdf) {
  if (rdf == nullptr) throw std::bad_alloc();
  return Rdf(rdf);
}

bool has_type(const ldns_rr* record, uint16_t type) {
  const ldns_rdf* bitmap = ldns_nsec_get_bitmap(record);
  return bitmap != nullptr && ldns_nsec_bitmap_covers_type(bitmap, static_cast<ldns_rr_type>(type));
}

// A parent's record at a delegation (NS without SOA) or a DNAME speaks for nothing below
// its owner (RFC 6840 section 4.1).
bool ends_authority(const ldns_rr* record) {
  return (has_type(record, LDNS_RR_TYPE_NS) && !has_type(record, LDNS_RR_TYPE_SOA)) ||
         has_type(record, LDNS_RR_TYPE_DNAME);
}

// No record of `type` and no alias at the record's owner; a parent's record at a
// delegation proves only the DS record's absence (RFC 6840 section 4.4).
bool denies_type(const ldns_rr* record, uint16_t type) {
  if (has_type(record, type) || has_type(record, LDNS_RR_TYPE_CNAME)) return false;
  if (type == LDNS_RR_TYPE_DS) return !has_type(record, LDNS_RR_TYPE_SOA);
  return !(has_type(record, LDNS_RR_TYPE_NS) && !has_type(record, LDNS_RR_TYPE_SOA));
}

// An NSEC3 record a proof may use: SHA-1, the one hash algorithm defined (RFC 5155
// section 8.1), and an iteration count within the limit.
bool usable_nsec3(const ldns_rr* record) {
  return ldns_rr_rd_count(record) >= 6 && ldns_nsec3_algorithm(record) == LDNS_SHA1 &&
         ldns_nsec3_iterations(record) <= kMaxNsec3Iterations;
}

// The record's hash parameters, as a key: algorithm, iterations and salt.
std::string hash_parameters(const ldns_rr* record) {
  std::string key;
  key.push_back(static_cast<char>(ldns_nsec3_algorithm(record)));
  const uint16_t iterations = ldns_nsec3_iterations(record);
  key.push_back(static_cast<char>(iterations >> 8));
  key.push_back(static_cast<char>(iterations & 0xFF));
  // The salt field as it is on the wire: its length, then its bytes.
  const ldns_rdf* salt = ldns_rr_rdf(record, 3);
  key.append(reinterpret_cast<const char*>(ldns_rdf_data(salt)), ldns_rdf_size(salt));
  return key;
}

Rdf wildcard_of(const ldns_rdf* encloser) {
  Rdf star = owned(ldns_dname_new_frm_str("*"));
  return owned(ldns_dname_cat_clone(star.get(), encloser));
}

}  // namespace

bool DenialRecords::nsec3() const {
  return ldns_rr_list_rr_count(records_) > 0 &&
         ldns_rr_get_type(ldns_rr_list_rr(records_, 0)) == LDNS_RR_TYPE_NSEC3;
}

const ldns_rdf* DenialRecords::nsec3_hash(const ldns_rr* record, const ldns_rdf* name) const {
  std::string key = hash_parameters(record);
  key.push_back('\0');
  key.append(reinterpret_cast<const char*>(ldns_rdf_data(name)), ldns_rdf_size(name));
  if (auto known = hashes_.find(key); known != hashes_.end()) return known->second.get();
  if (hashes_.size() >= kMaxNsec3Hashes) return nullptr;
  Rdf hashed(ldns_nsec3_hash_name_frm_nsec3(record, name));
  if (hashed && ldns_dname_label_count(hashed.get()) == 1)
    hashed.reset(ldns_dname_cat_clone(hashed.get(), zone_));
  // Remembered even when the hash failed, so it is not tried again.
  return hashes_.emplace(std::move(key), std::move(hashed)).first->second.get();
}

const ldns_rr* DenialRecords::matching(const ldns_rdf* name) const {
  if (!at_or_below(name, zone_)) return nullptr;
  for (std::size_t i = 0; i < ldns_rr_list_rr_count(records_); ++i) {
    const ldns_rr* record = ldns_rr_list_rr(records_, i);
    if (ldns_rr_get_type(record) == LDNS_RR_TYPE_NSEC3) {
      if (!usable_nsec3(record)) continue;
      const ldns_rdf* hashed = nsec3_hash(record, name);
      if (hashed != nullptr && ldns_dname_compare(hashed, ldns_rr_owner(record)) == 0)
        return record;
    } else if (ldns_dname_compare(ldns_rr_owner(record), name) == 0) {
      return record;
    }
  }
  return nullptr;
}

const ldns_rr* DenialRecords::covering(const ldns_rdf* name) const {
  if (!at_or_below(name, zone_)) return nullptr;
  for (std::size_t i = 0; i < ldns_rr_list_rr_count(records_); ++i) {
    const ldns_rr* record = ldns_rr_list_rr(records_, i);
    if (ldns_rr_get_type(record) == LDNS_RR_TYPE_NSEC3) {
      if (!usable_nsec3(record)) continue;
      const ldns_rdf* hashed = nsec3_hash(record, name);
      if (hashed != nullptr && ldns_dname_compare(hashed, ldns_rr_owner(record)) != 0 &&
          ldns_nsec_covers_name(record, hashed))
        return record;
    } else {
      const ldns_rdf* owner = ldns_rr_owner(record);
      if (ldns_dname_compare(owner, name) == 0 || !ldns_nsec_covers_name(record, name)) continue;
      if (ldns_dname_is_subdomain(name, owner) && ends_authority(record)) continue;
      return record;
    }
  }
  return nullptr;
}

Rdf DenialRecords::closest_encloser(const ldns_rdf* name, const ldns_rr** cover) const {
  *cover = nullptr;
  if (!nsec3()) {
    const ldns_rr* covers = covering(name);
    if (covers == nullptr) return nullptr;
    // The longest ancestor of `name` that the covering record's owner or next name lies
    // at or below: it exists, and nothing between it and `name` does.
    const ldns_rdf* owner = ldns_rr_owner(covers);
    const ldns_rdf* next = ldns_rr_rdf(covers, 0);
    Rdf candidate = owned(ldns_dname_left_chop(name));
    while (at_or_below(candidate.get(), zone_)) {
      if (at_or_below(owner, candidate.get()) ||
          (next != nullptr && at_or_below(next, candidate.get()))) {
        *cover = covers;
        return candidate;
      }
      candidate = owned(ldns_dname_left_chop(candidate.get()));
    }
    return nullptr;
  }
  // RFC 5155 section 8.3: the longest ancestor with a matching record, and a record that
  // covers the name one label longer.
  const uint8_t labels = ldns_dname_label_count(name);
  for (uint8_t keep = labels; keep > 0; --keep) {
    Rdf candidate = ancestor_with(name, keep);
    if (!at_or_below(candidate.get(), zone_)) break;
    const ldns_rr* match = matching(candidate.get());
    if (match == nullptr) continue;
    if (keep == labels || ends_authority(match)) return nullptr;
    Rdf next_closer = ancestor_with(name, static_cast<uint8_t>(keep + 1));
    *cover = covering(next_closer.get());
    return *cover == nullptr ? nullptr : std::move(candidate);
  }
  return nullptr;
}

bool DenialRecords::nxdomain(const ldns_rdf* name) const {
  if (matching(name) != nullptr) return false;
  const ldns_rr* cover = nullptr;
  Rdf encloser = closest_encloser(name, &cover);
  if (!encloser) return false;
  Rdf wildcard = wildcard_of(encloser.get());
  return covering(wildcard.get()) != nullptr;
}

bool DenialRecords::nodata(const ldns_rdf* name, uint16_t type) const {
  if (const ldns_rr* match = matching(name)) return denies_type(match, type);
  const ldns_rr* cover = nullptr;
  Rdf encloser = closest_encloser(name, &cover);
  if (!encloser) return false;
  if (!nsec3()) {
    // An empty non-terminal: nothing at the name, but names below it.
    const ldns_rdf* next = ldns_rr_rdf(cover, 0);
    if (next != nullptr && ldns_dname_is_subdomain(next, name)) return true;
  } else if (type == LDNS_RR_TYPE_DS && ldns_nsec3_optout(cover)) {
    return true;  // RFC 5155 section 8.6: an unsigned delegation may lie there
  }
  // No-data through the wildcard that answers for the name.
  Rdf wildcard = wildcard_of(encloser.get());
  const ldns_rr* source = matching(wildcard.get());
  return source != nullptr && denies_type(source, type);
}

bool DenialRecords::no_closer_match(const ldns_rdf* name, uint8_t source_labels) const {
  if (!nsec3()) {
    // The name does not exist, and the closest name that does is the wildcard's parent:
    // a name between them would have answered instead (RFC 4035 section 5.3.4).
    const ldns_rr* cover = nullptr;
    Rdf encloser = closest_encloser(name, &cover);
    return encloser && ldns_dname_label_count(encloser.get()) == source_labels;
  }
  Rdf next_closer = ancestor_with(name, static_cast<uint8_t>(source_labels + 1));
  return covering(next_closer.get()) != nullptr;
}

DenialRecords::NoDs DenialRecords::ds_absence(const ldns_rdf* name) const {
  if (const ldns_rr* match = matching(name)) {
    if (has_type(match, LDNS_RR_TYPE_DS) || has_type(match, LDNS_RR_TYPE_SOA) ||
        has_type(match, LDNS_RR_TYPE_CNAME))
      return NoDs::NotProven;
    return has_type(match, LDNS_RR_TYPE_NS) ? NoDs::Unsigned : NoDs::NotACut;
  }
  const ldns_rr* cover = nullptr;
  Rdf encloser = closest_encloser(name, &cover);
  if (!encloser) return NoDs::NotProven;
  if (!nsec3()) {
    const ldns_rdf* next = ldns_rr_rdf(cover, 0);
    return next != nullptr && ldns_dname_is_subdomain(next, name) ? NoDs::NotACut : NoDs::NotProven;
  }
  // An opt-out record covering the name itself: it may be an unsigned delegation.
  const bool next_closer_is_name =
      ldns_dname_label_count(encloser.get()) + 1 == ldns_dname_label_count(name);
  return next_closer_is_name && ldns_nsec3_optout(cover) ? NoDs::Unsigned : NoDs::NotProven;
}

}  // namespace qelv::dns
