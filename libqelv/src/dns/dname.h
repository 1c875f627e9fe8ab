// Small helpers on domain names in ldns form, shared by the validator and the denial proofs.
#pragma once

#include <cstdint>
#include <new>

#include "dns/ldns_ptr.h"

namespace qelv::dns {

// `name` cut to its last `labels` labels.
inline Rdf ancestor_with(const ldns_rdf* name, uint8_t labels) {
  Rdf cut(ldns_rdf_clone(name));
  while (cut && ldns_dname_label_count(cut.get()) > labels)
    cut.reset(ldns_dname_left_chop(cut.get()));
  if (!cut) throw std::bad_alloc();
  return cut;
}

// `name` is `zone` itself or lies below it.
inline bool at_or_below(const ldns_rdf* name, const ldns_rdf* zone) {
  return ldns_dname_compare(name, zone) == 0 || ldns_dname_is_subdomain(name, zone);
}

}  // namespace qelv::dns
