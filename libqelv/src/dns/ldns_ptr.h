// Owning pointers for ldns's objects. A list owns clones of its records.
#pragma once

#include <memory>
#include <new>

#include "dns/ldns_include.h"

namespace qelv::dns {

struct PacketFree {
  void operator()(ldns_pkt* p) const { ldns_pkt_free(p); }
};
using Packet = std::unique_ptr<ldns_pkt, PacketFree>;

// Frees the records along with the list, so a record in it must not also be owned by an Rr.
struct ListFree {
  void operator()(ldns_rr_list* l) const { ldns_rr_list_deep_free(l); }
};
using RrList = std::unique_ptr<ldns_rr_list, ListFree>;

struct RrFree {
  void operator()(ldns_rr* r) const { ldns_rr_free(r); }
};
using Rr = std::unique_ptr<ldns_rr, RrFree>;

// Frees the data as well as the struct.
struct RdfFree {
  void operator()(ldns_rdf* r) const { ldns_rdf_deep_free(r); }
};
using Rdf = std::unique_ptr<ldns_rdf, RdfFree>;

// Throws when allocation fails, so callers never get a null list.
inline RrList new_list() {
  RrList list(ldns_rr_list_new());
  if (!list) throw std::bad_alloc();
  return list;
}

// The caller keeps its record, and the list owns the copy.
inline void push_clone(ldns_rr_list* list, const ldns_rr* rr) {
  ldns_rr* copy = ldns_rr_clone(rr);
  if (copy == nullptr || !ldns_rr_list_push_rr(list, copy)) throw std::bad_alloc();
}

}  // namespace qelv::dns
