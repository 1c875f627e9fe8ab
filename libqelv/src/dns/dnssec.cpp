#include "dns/dnssec.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <new>
#include <optional>

#include "dns/ldns_include.h"

namespace qelv::dns {

namespace {

struct PacketFree {
  void operator()(ldns_pkt* p) const { ldns_pkt_free(p); }
};
using Packet = std::unique_ptr<ldns_pkt, PacketFree>;

// Lists own clones of their records.
struct ListFree {
  void operator()(ldns_rr_list* l) const { ldns_rr_list_deep_free(l); }
};
using RrList = std::unique_ptr<ldns_rr_list, ListFree>;

struct RrFree {
  void operator()(ldns_rr* r) const { ldns_rr_free(r); }
};
using Rr = std::unique_ptr<ldns_rr, RrFree>;

RrList new_list() {
  RrList list(ldns_rr_list_new());
  if (!list) throw std::bad_alloc();
  return list;
}

void push_clone(ldns_rr_list* list, const ldns_rr* rr) {
  ldns_rr* copy = ldns_rr_clone(rr);
  if (copy == nullptr || !ldns_rr_list_push_rr(list, copy)) throw std::bad_alloc();
}

Packet parse(const std::vector<uint8_t>& wire) {
  ldns_pkt* raw = nullptr;
  if (ldns_wire2pkt(&raw, wire.data(), wire.size()) != LDNS_STATUS_OK) return nullptr;
  return Packet(raw);
}

std::string name_key(const ldns_rdf* name) {
  ldns_rdf* copy = ldns_rdf_clone(name);
  if (copy == nullptr) throw std::bad_alloc();
  ldns_dname2canonical(copy);
  char* text = ldns_rdf2str(copy);
  ldns_rdf_deep_free(copy);
  if (text == nullptr) throw std::bad_alloc();
  std::string key(text);
  std::free(text);
  return key;
}

ldns_rr_type covered_type(const ldns_rr* rrsig) {
  const ldns_rdf* covered = ldns_rr_rrsig_typecovered(rrsig);
  return covered == nullptr ? LDNS_RR_TYPE_RRSIG : ldns_rdf2rr_type(covered);
}

// One RRset of a section and the signatures that cover it.
struct SignedSet {
  RrList records = new_list();
  RrList signatures = new_list();
};

// The section's RRsets by owner and type; signatures go with the set they cover.
std::map<std::pair<std::string, int>, SignedSet> signed_sets(const ldns_rr_list* section) {
  std::map<std::pair<std::string, int>, SignedSet> sets;
  for (std::size_t i = 0; i < ldns_rr_list_rr_count(section); ++i) {
    const ldns_rr* rr = ldns_rr_list_rr(section, i);
    const bool is_sig = ldns_rr_get_type(rr) == LDNS_RR_TYPE_RRSIG;
    const int type = is_sig ? covered_type(rr) : ldns_rr_get_type(rr);
    SignedSet& set = sets[{name_key(ldns_rr_owner(rr)), type}];
    push_clone(is_sig ? set.signatures.get() : set.records.get(), rr);
  }
  return sets;
}

bool has_signatures(const ldns_rr_list* section) {
  for (std::size_t i = 0; i < ldns_rr_list_rr_count(section); ++i)
    if (ldns_rr_get_type(ldns_rr_list_rr(section, i)) == LDNS_RR_TYPE_RRSIG) return true;
  return false;
}

// True when `dnskey` is the key a DS record describes (owner, tag, algorithm, digest).
bool ds_matches(const ldns_rr* ds, const ldns_rr* dnskey) {
  if (ldns_rr_rd_count(ds) < 4 || ldns_dname_compare(ldns_rr_owner(ds), ldns_rr_owner(dnskey)) != 0)
    return false;
  const auto digest = static_cast<ldns_hash>(ldns_rdf2native_int8(ldns_rr_rdf(ds, 2)));
  Rr computed(ldns_key_rr2ds(dnskey, digest));
  if (!computed || ldns_rr_rd_count(computed.get()) != ldns_rr_rd_count(ds)) return false;
  for (std::size_t i = 0; i < ldns_rr_rd_count(ds); ++i)
    if (ldns_rdf_compare(ldns_rr_rdf(ds, i), ldns_rr_rdf(computed.get(), i)) != 0) return false;
  return true;
}

bool verifies(ldns_rr_list* records, const ldns_rr_list* signatures, const ldns_rr_list* keys) {
  // The good keys list points into `keys`: it owns none of its records.
  struct ShallowFree {
    void operator()(ldns_rr_list* l) const { ldns_rr_list_free(l); }
  };
  for (std::size_t i = 0; i < ldns_rr_list_rr_count(signatures); ++i) {
    std::unique_ptr<ldns_rr_list, ShallowFree> good(ldns_rr_list_new());
    if (!good) throw std::bad_alloc();
    if (ldns_verify_rrsig_keylist(records, ldns_rr_list_rr(signatures, i), keys, good.get()) ==
        LDNS_STATUS_OK)
      return true;
  }
  return false;
}

// The first signer name of a set's signatures, when it is the owner or one of its
// ancestors (a zone signs only what lies within it).
const ldns_rdf* signer_of(const SignedSet& set, const ldns_rdf* owner) {
  if (ldns_rr_list_rr_count(set.signatures.get()) == 0) return nullptr;
  const ldns_rdf* signer = ldns_rr_rrsig_signame(ldns_rr_list_rr(set.signatures.get(), 0));
  if (signer == nullptr) return nullptr;
  if (ldns_dname_compare(signer, owner) != 0 && !ldns_dname_is_subdomain(owner, signer))
    return nullptr;
  return signer;
}

class ChainWalk {
 public:
  ChainWalk(const TrustAnchor& anchor, ChainFetch fetch)
      : anchor_(static_cast<const ldns_rr_list*>(anchor.ds_records())), fetch_(std::move(fetch)) {}

  const std::optional<LookupError>& fetch_failure() const { return fetch_failure_; }

  // True when every RRset of the section is signed by the validated keys of its zone.
  // With `denial_only`, only the sets a denial rests on count (SOA, NSEC, NSEC3): the NS
  // records of a delegation are never signed.
  asio::awaitable<bool> section_holds(const ldns_rr_list* section, bool denial_only = false) {
    for (auto& [key, set] : signed_sets(section)) {
      const int type = key.second;
      if (denial_only && type != LDNS_RR_TYPE_SOA && type != LDNS_RR_TYPE_NSEC &&
          type != LDNS_RR_TYPE_NSEC3)
        continue;
      if (ldns_rr_list_rr_count(set.records.get()) == 0) co_return false;  // a stray signature
      const ldns_rdf* owner = ldns_rr_owner(ldns_rr_list_rr(set.records.get(), 0));
      const ldns_rdf* signer = signer_of(set, owner);
      if (signer == nullptr) co_return false;
      const ldns_rr_list* keys = co_await zone_keys(signer);
      if (keys == nullptr || !verifies(set.records.get(), set.signatures.get(), keys))
        co_return false;
    }
    co_return true;
  }

 private:
  // The zone's DNSKEY set once it is shown to descend from the trust anchor; null when
  // it does not (or could not be fetched).
  asio::awaitable<const ldns_rr_list*> zone_keys(const ldns_rdf* zone) {
    const std::string key = name_key(zone);
    if (auto known = keys_.find(key); known != keys_.end()) co_return known->second.get();
    keys_[key] = nullptr;  // a zone whose proof depends on itself fails
    RrList trusted_ds = new_list();
    if (ldns_dname_label_count(zone) == 0) {
      for (std::size_t i = 0; i < ldns_rr_list_rr_count(anchor_); ++i)
        push_clone(trusted_ds.get(), ldns_rr_list_rr(anchor_, i));
    } else {
      auto ds = co_await fetch_set(key, LDNS_RR_TYPE_DS);
      if (!ds) co_return nullptr;
      const ldns_rdf* owner = ldns_rr_owner(ldns_rr_list_rr(ds->records.get(), 0));
      const ldns_rdf* parent = signer_of(*ds, owner);
      if (parent == nullptr || ldns_dname_compare(parent, zone) == 0) co_return nullptr;
      const ldns_rr_list* parent_keys = co_await zone_keys(parent);
      if (parent_keys == nullptr || !verifies(ds->records.get(), ds->signatures.get(), parent_keys))
        co_return nullptr;
      trusted_ds = std::move(ds->records);
    }
    auto dnskeys = co_await fetch_set(key, LDNS_RR_TYPE_DNSKEY);
    if (!dnskeys) co_return nullptr;
    RrList entry_keys = new_list();
    for (std::size_t k = 0; k < ldns_rr_list_rr_count(dnskeys->records.get()); ++k) {
      const ldns_rr* dnskey = ldns_rr_list_rr(dnskeys->records.get(), k);
      for (std::size_t d = 0; d < ldns_rr_list_rr_count(trusted_ds.get()); ++d)
        if (ds_matches(ldns_rr_list_rr(trusted_ds.get(), d), dnskey)) {
          push_clone(entry_keys.get(), dnskey);
          break;
        }
    }
    if (ldns_rr_list_rr_count(entry_keys.get()) == 0 ||
        !verifies(dnskeys->records.get(), dnskeys->signatures.get(), entry_keys.get()))
      co_return nullptr;
    keys_[key] = std::move(dnskeys->records);
    co_return keys_[key].get();
  }

  // The signed RRset of (name, type) from the answer section of its reply.
  asio::awaitable<std::optional<SignedSet>> fetch_set(const std::string& name, ldns_rr_type type) {
    LookupError bad;
    auto question = Question::make(name, type, &bad);
    if (!question) co_return std::nullopt;
    const Exchange ex = co_await fetch_(*question);
    if (ex.error) {
      if (ex.error->kind == LookupError::Kind::Timeout) fetch_failure_ = ex.error;
      co_return std::nullopt;
    }
    Packet pkt = parse(ex.reply);
    if (!pkt || ldns_pkt_get_rcode(pkt.get()) != LDNS_RCODE_NOERROR) co_return std::nullopt;
    auto sets = signed_sets(ldns_pkt_answer(pkt.get()));
    auto found = sets.find({name, type});
    if (found == sets.end() || ldns_rr_list_rr_count(found->second.records.get()) == 0)
      co_return std::nullopt;
    co_return std::move(found->second);
  }

  const ldns_rr_list* anchor_;
  ChainFetch fetch_;
  std::map<std::string, RrList> keys_;
  std::optional<LookupError> fetch_failure_;
};

// Whether the NSEC or NSEC3 records of a signed negative reply deny the question.
bool denial_holds(ldns_pkt* pkt, const ldns_rr* question) {
  const ldns_rr_list* authority = ldns_pkt_authority(pkt);
  RrList nsec = new_list(), nsec3 = new_list(), sigs = new_list();
  for (std::size_t i = 0; i < ldns_rr_list_rr_count(authority); ++i) {
    const ldns_rr* rr = ldns_rr_list_rr(authority, i);
    switch (ldns_rr_get_type(rr)) {
      case LDNS_RR_TYPE_NSEC:
        push_clone(nsec.get(), rr);
        break;
      case LDNS_RR_TYPE_NSEC3:
        push_clone(nsec3.get(), rr);
        break;
      case LDNS_RR_TYPE_RRSIG:
        push_clone(sigs.get(), rr);
        break;
      default:
        break;
    }
  }
  Rr query(ldns_rr_clone(question));
  if (!query) throw std::bad_alloc();
  const bool nodata = ldns_rr_list_rr_count(ldns_pkt_answer(pkt)) == 0;
  if (ldns_rr_list_rr_count(nsec.get()) > 0)
    return ldns_dnssec_verify_denial(query.get(), nsec.get(), sigs.get()) == LDNS_STATUS_OK;
  if (ldns_rr_list_rr_count(nsec3.get()) > 0)
    return ldns_dnssec_verify_denial_nsec3(query.get(), nsec3.get(), sigs.get(),
                                           ldns_pkt_get_rcode(pkt), ldns_rr_get_type(question),
                                           nodata) == LDNS_STATUS_OK;
  return false;
}

LookupResult bogus() {
  LookupResult r;
  r.error = LookupError{LookupError::Kind::DnssecFailed, 0, "DNSSEC validation failed"};
  return r;
}

}  // namespace

std::shared_ptr<const TrustAnchor> TrustAnchor::load(const std::string& path, std::string* why) {
  std::ifstream in(path);
  if (!in) {
    *why = "cannot read " + path;
    return nullptr;
  }
  std::shared_ptr<TrustAnchor> anchor(new TrustAnchor());
  RrList ds = new_list();
  for (std::string line; std::getline(in, line);) {
    const auto first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == ';') continue;
    ldns_rr* raw = nullptr;
    if (ldns_rr_new_frm_str(&raw, line.c_str(), 3600, nullptr, nullptr) != LDNS_STATUS_OK) continue;
    Rr rr(raw);
    if (ldns_rr_get_type(rr.get()) == LDNS_RR_TYPE_DS) {
      push_clone(ds.get(), rr.get());
    } else if (ldns_rr_get_type(rr.get()) == LDNS_RR_TYPE_DNSKEY) {
      Rr as_ds(ldns_key_rr2ds(rr.get(), LDNS_SHA256));
      if (as_ds) push_clone(ds.get(), as_ds.get());
    }
  }
  if (ldns_rr_list_rr_count(ds.get()) == 0) {
    *why = "no trust anchor in " + path;
    return nullptr;
  }
  anchor->ds_ = ds.release();
  return anchor;
}

TrustAnchor::~TrustAnchor() { ldns_rr_list_deep_free(static_cast<ldns_rr_list*>(ds_)); }

asio::awaitable<LookupResult> validated_outcome(const Question& question,
                                                const std::vector<uint8_t>& reply,
                                                const TrustAnchor& anchor, ChainFetch fetch) {
  LookupResult result = question.outcome(reply);
  Packet pkt = parse(reply);
  if (!pkt) co_return result;
  const bool answer = !result.error;
  const bool negative = result.error && (result.error->kind == LookupError::Kind::NoRecords ||
                                         (result.error->kind == LookupError::Kind::ResponseCode &&
                                          result.error->rcode == LDNS_RCODE_NXDOMAIN));
  if (!answer && !negative) co_return result;  // nothing a signature speaks for

  const ldns_rr_list* answers = ldns_pkt_answer(pkt.get());
  const ldns_rr_list* authority = ldns_pkt_authority(pkt.get());
  if (!has_signatures(answers) && !has_signatures(authority)) co_return result;

  ChainWalk walk(anchor, std::move(fetch));
  bool holds = co_await walk.section_holds(answers);
  if (holds && negative) holds = co_await walk.section_holds(authority, true);
  if (holds && negative)
    holds = denial_holds(pkt.get(), ldns_rr_list_rr(ldns_pkt_question(pkt.get()), 0));
  if (walk.fetch_failure()) co_return LookupResult{walk.fetch_failure(), {}, false};
  if (!holds) co_return bogus();
  if (answer)
    result.validated = true;
  else
    result.error->proven = true;
  co_return result;
}

}  // namespace qelv::dns
