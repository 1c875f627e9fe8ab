#include "dns/message.h"

#include <cstdlib>
#include <new>
#include <string>

#include "dns/answer_chain.h"
#include "dns/ldns_ptr.h"

namespace qelv::dns {

namespace {

std::string take_string(char* text) {
  if (text == nullptr) throw std::bad_alloc();
  std::string s(text);
  std::free(text);
  return s;
}

// The record data in master-file form, fields separated by one blank.
std::string rdata_text(const ldns_rr* rr) {
  std::string text;
  for (std::size_t i = 0; i < ldns_rr_rd_count(rr); ++i) {
    if (i > 0) text += ' ';
    text += take_string(ldns_rdf2str(ldns_rr_rdf(rr, i)));
  }
  return text;
}

std::string rcode_text(uint16_t rcode) {
  const ldns_lookup_table* entry = ldns_lookup_by_id(ldns_rcodes, rcode);
  std::string text = "server responded with error code " + std::to_string(rcode);
  if (entry != nullptr && entry->name != nullptr) text += std::string(" (") + entry->name + ")";
  return text;
}

}  // namespace

void Question::RdfDeleter::operator()(void* rdf) const {
  ldns_rdf_deep_free(static_cast<ldns_rdf*>(rdf));
}

std::optional<Question> Question::make(std::string_view fqdn, uint16_t type, LookupError* error) {
  ldns_rdf* name = ldns_dname_new_frm_str(std::string(fqdn).c_str());
  if (name == nullptr) {
    *error = {LookupError::Kind::Other, 0, "invalid name: " + std::string(fqdn)};
    return std::nullopt;
  }
  Question q;
  q.name_ = std::shared_ptr<void>(name, RdfDeleter{});
  q.type_ = type;
  return q;
}

std::vector<uint8_t> Question::to_wire(uint16_t id, bool dnssec_ok) const {
  // Written here rather than by ldns's packet writer, which spends more on a 64 KiB work
  // buffer and name compression than a query of one uncompressible name needs.
  const auto* name = static_cast<const ldns_rdf*>(name_.get());
  const uint8_t* labels = ldns_rdf_data(name);
  const std::size_t labels_size = ldns_rdf_size(name);
  std::vector<uint8_t> wire;
  wire.reserve(12 + labels_size + 4 + (dnssec_ok ? 11 : 0));
  auto put16 = [&wire](uint16_t value) {
    wire.push_back(static_cast<uint8_t>(value >> 8));
    wire.push_back(static_cast<uint8_t>(value & 0xFF));
  };
  put16(id);
  put16(0x0100);  // a standard query, recursion desired
  put16(1);       // one question
  put16(0);
  put16(0);
  put16(dnssec_ok ? 1 : 0);  // the OPT record
  wire.insert(wire.end(), labels, labels + labels_size);
  put16(type_);
  put16(LDNS_RR_CLASS_IN);
  if (dnssec_ok) {
    wire.push_back(0);  // the root as owner
    put16(LDNS_RR_TYPE_OPT);
    put16(1232);    // the UDP payload size offered
    put16(0);       // extended response code and version
    put16(0x8000);  // DO
    put16(0);       // no options
  }
  return wire;
}

namespace {

// The packet when `wire` is a reply to `name`/`type` with this id.
Packet matching_reply(const uint8_t* wire, std::size_t size, uint16_t id, const ldns_rdf* name,
                      uint16_t type) {
  ldns_pkt* raw = nullptr;
  if (ldns_wire2pkt(&raw, wire, size) != LDNS_STATUS_OK) return nullptr;
  Packet pkt(raw);
  if (ldns_pkt_id(pkt.get()) != id || !ldns_pkt_qr(pkt.get())) return nullptr;
  const ldns_rr_list* question = ldns_pkt_question(pkt.get());
  if (ldns_rr_list_rr_count(question) != 1) return nullptr;
  const ldns_rr* q = ldns_rr_list_rr(question, 0);
  if (ldns_rr_get_type(q) != type || ldns_dname_compare(ldns_rr_owner(q), name) != 0)
    return nullptr;
  return pkt;
}

LookupResult outcome_of(const ldns_pkt* pkt, uint16_t type) {
  LookupResult result;
  if (ldns_pkt_tc(pkt)) {
    result.error = LookupError{LookupError::Kind::Other, 0, "message truncated"};
    return result;
  }
  uint16_t rcode = ldns_pkt_get_rcode(pkt);
  if (ldns_pkt_edns(pkt))
    rcode = static_cast<uint16_t>(rcode | (ldns_pkt_edns_extended_rcode(pkt) << 4));
  if (rcode != 0) {
    result.error = LookupError{LookupError::Kind::ResponseCode, rcode, rcode_text(rcode)};
    return result;
  }
  const ldns_rr* question = ldns_rr_list_rr(ldns_pkt_question(pkt), 0);
  const AnswerChain chain =
      question == nullptr ? AnswerChain{} : answer_chain(pkt, ldns_rr_owner(question), type);
  // Without a final set the aliases are kept for a lookup that follows them on.
  for (const auto& set : chain.sets)
    for (const ldns_rr* rr : set)
      result.answers.push_back({static_cast<uint16_t>(ldns_rr_get_type(rr)), rdata_text(rr)});
  if (!chain.complete)
    result.error = LookupError{LookupError::Kind::NoRecords, 0, "no records found"};
  return result;
}

}  // namespace

AnswerChain answer_chain(const ldns_pkt* pkt, const ldns_rdf* qname, uint16_t qtype) {
  // Long enough for any chain a resolver follows; a loop ends here too.
  constexpr std::size_t kMaxAliases = 16;
  const ldns_rr_list* answer = ldns_pkt_answer(pkt);
  AnswerChain chain;
  chain.last = qname;
  auto set_of = [answer](const ldns_rdf* owner, uint16_t type) {
    std::vector<const ldns_rr*> set;
    for (std::size_t i = 0; i < ldns_rr_list_rr_count(answer); ++i) {
      const ldns_rr* rr = ldns_rr_list_rr(answer, i);
      if (ldns_rr_get_type(rr) == type && ldns_dname_compare(ldns_rr_owner(rr), owner) == 0)
        set.push_back(rr);
    }
    return set;
  };
  while (true) {
    auto final_set = set_of(chain.last, qtype);
    if (!final_set.empty()) {
      chain.sets.push_back(std::move(final_set));
      chain.complete = true;
      return chain;
    }
    auto alias = set_of(chain.last, LDNS_RR_TYPE_CNAME);
    if (alias.empty() || chain.sets.size() == kMaxAliases) return chain;
    const ldns_rdf* target = ldns_rr_rdf(alias.front(), 0);
    if (target == nullptr) return chain;
    chain.sets.push_back(std::move(alias));
    chain.last = target;
  }
}

std::optional<LookupResult> Question::read_reply(const uint8_t* wire, std::size_t size,
                                                 uint16_t id) const {
  Packet pkt = matching_reply(wire, size, id, static_cast<const ldns_rdf*>(name_.get()), type_);
  if (!pkt) return std::nullopt;
  return outcome_of(pkt.get(), type_);
}

LookupResult Question::outcome(const std::vector<uint8_t>& wire) const {
  ldns_pkt* raw = nullptr;
  if (ldns_wire2pkt(&raw, wire.data(), wire.size()) != LDNS_STATUS_OK)
    return {LookupError{LookupError::Kind::Other, 0, "malformed reply"}, {}, false};
  Packet pkt(raw);
  return outcome_of(pkt.get(), type_);
}

std::string Question::name_text() const {
  return take_string(ldns_rdf2str(static_cast<const ldns_rdf*>(name_.get())));
}

std::optional<std::string> reverse_name_of(std::string_view address) {
  const std::string text(address);
  Rdf rdf(ldns_rdf_new_frm_str(
      text.find(':') == std::string::npos ? LDNS_RDF_TYPE_A : LDNS_RDF_TYPE_AAAA, text.c_str()));
  if (!rdf) return std::nullopt;
  Rdf reversed(ldns_rdf_address_reverse(rdf.get()));
  if (!reversed) return std::nullopt;
  return take_string(ldns_rdf2str(reversed.get()));
}

}  // namespace qelv::dns
