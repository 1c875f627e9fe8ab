// The part of a reply's answer section that answers its question: the record set of the
// question's name, or the chain of CNAME records that starts at that name (each owner the
// previous record's target), ending in the last target's set of the asked type. Records
// of any other owner are no answer to the question, whoever signed them.
#pragma once

#include <cstdint>
#include <vector>

#include "dns/ldns_include.h"

namespace qelv::dns {

struct AnswerChain {
  // One record set per step, in chain order: the CNAME sets, then the final set when the
  // chain reaches one. The records point into the packet.
  std::vector<std::vector<const ldns_rr*>> sets;
  const ldns_rdf* last = nullptr;  // the name the chain ends at (the question's, without aliases)
  bool complete = false;           // ends in a set of the asked type
};

AnswerChain answer_chain(const ldns_pkt* pkt, const ldns_rdf* qname, uint16_t qtype);

}  // namespace qelv::dns
