#include "dns/dnssec.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <new>
#include <optional>

#include "dns/answer_chain.h"
#include "dns/denial.h"
#include "dns/dname.h"
#include "dns/ldns_ptr.h"
#include "dns/signed_set.h"

namespace qelv::dns {

namespace {

// Aliases a lookup follows with further queries when a reply leaves its chain open (an
// authoritative server answers only for its own zones).
constexpr int kMaxFollowedAliases = 8;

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

// The signatures in `section` over the set of `owner` and `type`, the first
// kMaxSignaturesPerSet of them: whatever the signers, no more are ever tried for a set.
RrList signatures_of(const ldns_rr_list* section, const ldns_rdf* owner, ldns_rr_type type) {
  RrList sigs = new_list();
  for (std::size_t i = 0; i < ldns_rr_list_rr_count(section) &&
                          ldns_rr_list_rr_count(sigs.get()) < kMaxSignaturesPerSet;
       ++i) {
    const ldns_rr* rr = ldns_rr_list_rr(section, i);
    if (ldns_rr_get_type(rr) == LDNS_RR_TYPE_RRSIG && covered_type(rr) == type &&
        ldns_dname_compare(ldns_rr_owner(rr), owner) == 0)
      push_clone(sigs.get(), rr);
  }
  return sigs;
}

SignedSet signed_set(const std::vector<const ldns_rr*>& records, const ldns_rr_list* section) {
  SignedSet set;
  set.ttl = ldns_rr_ttl(records.front());
  for (const ldns_rr* rr : records) {
    push_clone(set.records.get(), rr);
    set.ttl = std::min(set.ttl, ldns_rr_ttl(rr));
  }
  set.signatures =
      signatures_of(section, ldns_rr_owner(records.front()), ldns_rr_get_type(records.front()));
  return set;
}

// The sets of `section` of the given type, by owner.
std::vector<SignedSet> sets_of_type(const ldns_rr_list* section, ldns_rr_type type) {
  std::vector<std::vector<const ldns_rr*>> by_owner;
  for (std::size_t i = 0; i < ldns_rr_list_rr_count(section); ++i) {
    const ldns_rr* rr = ldns_rr_list_rr(section, i);
    if (ldns_rr_get_type(rr) != type) continue;
    auto same = std::find_if(by_owner.begin(), by_owner.end(), [rr](const auto& set) {
      return ldns_dname_compare(ldns_rr_owner(set.front()), ldns_rr_owner(rr)) == 0;
    });
    if (same == by_owner.end())
      by_owner.push_back({rr});
    else
      same->push_back(rr);
  }
  std::vector<SignedSet> sets;
  for (const auto& records : by_owner) sets.push_back(signed_set(records, section));
  return sets;
}

// The signers the set's signatures name, each once, that are its owner or one of its
// ancestors (a zone signs only what lies within it). Any signature may be the one that
// holds, so none is trusted for its signer.
std::vector<const ldns_rdf*> signers_of(const SignedSet& set) {
  std::vector<const ldns_rdf*> signers;
  if (ldns_rr_list_rr_count(set.records.get()) == 0) return signers;
  const ldns_rdf* owner = ldns_rr_owner(ldns_rr_list_rr(set.records.get(), 0));
  for (std::size_t i = 0; i < ldns_rr_list_rr_count(set.signatures.get()); ++i) {
    const ldns_rdf* signer = ldns_rr_rrsig_signame(ldns_rr_list_rr(set.signatures.get(), i));
    if (signer == nullptr || !at_or_below(owner, signer)) continue;
    if (std::none_of(signers.begin(), signers.end(), [signer](const ldns_rdf* known) {
          return ldns_dname_compare(known, signer) == 0;
        }))
      signers.push_back(signer);
  }
  return signers;
}

uint32_t lifetime_now(const ldns_rr* rrsig, uint32_t ttl) {
  return lifetime_under(rrsig, ttl, std::time(nullptr));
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

// A DS record this library can check: a known digest and a signing algorithm it verifies.
bool ds_checkable(const ldns_rr* ds) {
  if (ldns_rr_rd_count(ds) < 4) return false;
  const int algorithm = ldns_rdf2native_int8(ldns_rr_rdf(ds, 1));
  const int digest = ldns_rdf2native_int8(ldns_rr_rdf(ds, 2));
  const bool known_digest = digest == LDNS_SHA1 || digest == LDNS_SHA256 || digest == LDNS_SHA384;
  return known_digest && ldns_key_algo_supported(algorithm) != 0;
}

bool has_type(const ldns_rr_list* section, ldns_rr_type type) {
  for (std::size_t i = 0; i < ldns_rr_list_rr_count(section); ++i)
    if (ldns_rr_get_type(ldns_rr_list_rr(section, i)) == type) return true;
  return false;
}

LookupResult bogus() {
  LookupResult r;
  r.error = LookupError{LookupError::Kind::DnssecFailed, 0, "DNSSEC validation failed"};
  return r;
}

// The zone a name lies in, as far as the walk down from the root's keys shows it.
struct ZoneStatus {
  enum class Kind { Secure, Insecure, Bogus } kind = Kind::Bogus;
  Rdf zone;                                  // when Secure: the deepest secure zone cut
  std::shared_ptr<const ldns_rr_list> keys;  // and its validated keys
};

// A set's verdict: signed by the keys of its secure zone, in a zone proven insecure, or
// neither.
enum class Verdict { Secure, Insecure, Bogus };

std::shared_ptr<const ldns_rr_list> shared_list(RrList list) {
  return std::shared_ptr<const ldns_rr_list>(list.release(), [](const ldns_rr_list* l) {
    ldns_rr_list_deep_free(const_cast<ldns_rr_list*>(l));
  });
}

class ChainWalk {
 public:
  ChainWalk(const TrustAnchor& anchor, KeyCache& cache, ChainFetch fetch)
      : anchor_(static_cast<const ldns_rr_list*>(anchor.ds_records())),
        cache_(cache),
        fetch_(std::move(fetch)) {}

  const std::optional<LookupError>& fetch_failure() const { return fetch_failure_; }

  // The outcome of `reply` to `question`, validated; aliases the reply leaves open are
  // followed with further queries, at most `hops_left`.
  asio::awaitable<LookupResult> validate(const Question& question,
                                         const std::vector<uint8_t>& reply, int hops_left) {
    LookupResult result = question.outcome(reply);
    Packet pkt = parse(reply);
    if (!pkt) co_return result;
    const bool answer = !result.error;
    const bool nxdomain = result.error && result.error->kind == LookupError::Kind::ResponseCode &&
                          result.error->rcode == LDNS_RCODE_NXDOMAIN;
    const bool nodata = result.error && result.error->kind == LookupError::Kind::NoRecords;
    if (!answer && !nxdomain && !nodata) co_return result;  // nothing a signature speaks for

    const ldns_rr* asked = ldns_rr_list_rr(ldns_pkt_question(pkt.get()), 0);
    if (asked == nullptr) co_return bogus();
    const AnswerChain chain = answer_chain(pkt.get(), ldns_rr_owner(asked), question.type());
    for (const auto& records : chain.sets)
      if (co_await set_verdict(pkt.get(), records) == Verdict::Bogus) co_return bogus();
    if (answer) {
      result.validated = true;
      co_return result;
    }
    const ldns_rr_list* authority = ldns_pkt_authority(pkt.get());
    if (nodata && !chain.sets.empty() && !has_type(authority, LDNS_RR_TYPE_SOA)) {
      // Only the aliases: the server said nothing of the last target, so ask for it.
      if (hops_left == 0) co_return bogus();
      co_return co_await follow(question, chain, std::move(result), hops_left);
    }
    if (!co_await denial_holds(pkt.get(), chain.last, question.type(), nxdomain)) co_return bogus();
    result.error->proven = true;
    co_return result;
  }

 private:
  asio::awaitable<LookupResult> follow(const Question& question, const AnswerChain& chain,
                                       LookupResult aliases, int hops_left) {
    LookupError bad;
    const std::string target = name_key(chain.last);
    auto next = Question::make(target, question.type(), &bad);
    if (!next) co_return bogus();
    Exchange ex = co_await fetch_(*next);
    if (ex.error) {
      if (ex.error->kind == LookupError::Kind::Timeout) fetch_failure_ = ex.error;
      co_return LookupResult{ex.error, {}, false};
    }
    LookupResult rest = co_await validate(*next, ex.reply, hops_left - 1);
    if (!rest.error)
      rest.answers.insert(rest.answers.begin(), aliases.answers.begin(), aliases.answers.end());
    co_return rest;
  }

  // The verdict on one set of the answer chain, against its own zone's keys.
  asio::awaitable<Verdict> set_verdict(const ldns_pkt* pkt,
                                       const std::vector<const ldns_rr*>& records) {
    const SignedSet set = signed_set(records, ldns_pkt_answer(pkt));
    const ldns_rdf* owner = ldns_rr_owner(records.front());
    if (ldns_rr_list_rr_count(set.signatures.get()) == 0) {
      // A CNAME a server synthesised from a DNAME stands or falls with the DNAME.
      if (auto dname = dname_behind(pkt, records); !dname.empty())
        co_return co_await set_verdict(pkt, dname);
      // Unsigned data stands only where the walk proves its zone insecure.
      const ZoneStatus zone = co_await zone_of(owner);
      co_return zone.kind == ZoneStatus::Kind::Insecure ? Verdict::Insecure : Verdict::Bogus;
    }
    for (const ldns_rdf* signer : signers_of(set)) {
      const ZoneStatus zone = co_await zone_of(signer);
      if (zone.kind == ZoneStatus::Kind::Insecure) co_return Verdict::Insecure;
      if (zone.kind != ZoneStatus::Kind::Secure || ldns_dname_compare(zone.zone.get(), signer) != 0)
        continue;
      const ldns_rr* sig = holding_signature(set, zone.keys.get(), signer);
      if (sig == nullptr) continue;
      // A signature with fewer labels than its owner was made for a wildcard: the answer
      // stands only if nothing closer to the name exists (RFC 4035 section 5.3.4). The
      // labels are those of the signature that holds; any other may be forged.
      const ldns_rdf* labels = ldns_rr_rrsig_labels(sig);
      if (labels == nullptr) co_return Verdict::Bogus;
      const uint8_t sig_labels = ldns_rdf2native_int8(labels);
      uint8_t owner_labels = ldns_dname_label_count(owner);
      if (ldns_dname_is_wildcard(owner)) --owner_labels;
      if (sig_labels < owner_labels) {
        const VerifiedDenial denial = co_await verified_denial(pkt, zone);
        if (!DenialRecords(denial.records.get(), signer).no_closer_match(owner, sig_labels))
          co_return Verdict::Bogus;
      }
      co_return Verdict::Secure;
    }
    co_return Verdict::Bogus;
  }

  // The DNAME set in the answer that `cname` was synthesised from (RFC 6672 section 2.2:
  // its owner an ancestor of the CNAME's, the target the CNAME owner with that ancestor
  // replaced by the DNAME's target); empty when there is none.
  static std::vector<const ldns_rr*> dname_behind(const ldns_pkt* pkt,
                                                  const std::vector<const ldns_rr*>& cname) {
    if (ldns_rr_get_type(cname.front()) != LDNS_RR_TYPE_CNAME || cname.size() != 1) return {};
    const ldns_rdf* owner = ldns_rr_owner(cname.front());
    const ldns_rdf* target = ldns_rr_rdf(cname.front(), 0);
    const ldns_rr_list* answer = ldns_pkt_answer(pkt);
    for (std::size_t i = 0; i < ldns_rr_list_rr_count(answer); ++i) {
      const ldns_rr* dname = ldns_rr_list_rr(answer, i);
      if (ldns_rr_get_type(dname) != LDNS_RR_TYPE_DNAME || ldns_rr_rdf(dname, 0) == nullptr ||
          !ldns_dname_is_subdomain(owner, ldns_rr_owner(dname)))
        continue;
      Rdf synthesised(ldns_rdf_clone(ldns_rr_rdf(dname, 0)));
      const uint8_t kept = static_cast<uint8_t>(ldns_dname_label_count(owner) -
                                                ldns_dname_label_count(ldns_rr_owner(dname)));
      for (uint8_t label = kept; synthesised && label > 0; --label) {
        Rdf prefix(ldns_dname_label(owner, static_cast<uint8_t>(label - 1)));
        if (!prefix) throw std::bad_alloc();
        synthesised.reset(ldns_dname_cat_clone(prefix.get(), synthesised.get()));
      }
      if (!synthesised) throw std::bad_alloc();
      if (ldns_dname_compare(synthesised.get(), target) == 0) {
        std::vector<const ldns_rr*> set;
        for (std::size_t k = 0; k < ldns_rr_list_rr_count(answer); ++k) {
          const ldns_rr* rr = ldns_rr_list_rr(answer, k);
          if (ldns_rr_get_type(rr) == LDNS_RR_TYPE_DNAME &&
              ldns_dname_compare(ldns_rr_owner(rr), ldns_rr_owner(dname)) == 0)
            set.push_back(rr);
        }
        return set;
      }
    }
    return {};
  }

  // Whether the reply proves that `name` does not exist (`nxdomain`) or has no record of
  // `type`: by the signed denial of its zone, or because its zone is proven insecure.
  asio::awaitable<bool> denial_holds(const ldns_pkt* pkt, const ldns_rdf* name, uint16_t type,
                                     bool nxdomain) {
    const ldns_rr_list* authority = ldns_pkt_authority(pkt);
    // The zone that denies: of the signers in the section (a chain may cross zones) that
    // enclose the name, the closest that is a secure zone cut.
    std::vector<Rdf> signers;
    const std::vector<SignedSet> sets = [authority] {
      std::vector<SignedSet> all;
      for (ldns_rr_type t : {LDNS_RR_TYPE_NSEC, LDNS_RR_TYPE_NSEC3, LDNS_RR_TYPE_SOA})
        for (SignedSet& set : sets_of_type(authority, t)) all.push_back(std::move(set));
      return all;
    }();
    for (const SignedSet& set : sets)
      for (const ldns_rdf* found : signers_of(set)) {
        if (!at_or_below(name, found) ||
            std::any_of(signers.begin(), signers.end(), [found](const Rdf& known) {
              return ldns_dname_compare(known.get(), found) == 0;
            }))
          continue;
        signers.emplace_back(ldns_rdf_clone(found));
        if (!signers.back()) throw std::bad_alloc();
      }
    std::sort(signers.begin(), signers.end(), [](const Rdf& a, const Rdf& b) {
      return ldns_dname_label_count(a.get()) > ldns_dname_label_count(b.get());
    });
    if (signers.empty()) {
      const ZoneStatus zone = co_await zone_of(name);
      co_return zone.kind == ZoneStatus::Kind::Insecure;
    }
    for (const Rdf& signer : signers) {
      const ZoneStatus zone = co_await zone_of(signer.get());
      if (zone.kind == ZoneStatus::Kind::Insecure) co_return true;
      if (zone.kind != ZoneStatus::Kind::Secure ||
          ldns_dname_compare(zone.zone.get(), signer.get()) != 0)
        continue;
      const VerifiedDenial denial = co_await verified_denial(pkt, zone);
      const DenialRecords records(denial.records.get(), signer.get());
      co_return nxdomain ? records.nxdomain(name) : records.nodata(name, type);
    }
    co_return false;
  }

  // The NSEC or NSEC3 records of the authority section that `zone` signed and whose
  // signatures hold, and how long what they prove may be kept.
  struct VerifiedDenial {
    RrList records = new_list();
    uint32_t lifetime = UINT32_MAX;
  };
  asio::awaitable<VerifiedDenial> verified_denial(const ldns_pkt* pkt, const ZoneStatus& zone) {
    VerifiedDenial verified;
    for (ldns_rr_type t : {LDNS_RR_TYPE_NSEC, LDNS_RR_TYPE_NSEC3})
      for (const SignedSet& set : sets_of_type(ldns_pkt_authority(pkt), t)) {
        const ldns_rr* sig = holding_signature(set, zone.keys.get(), zone.zone.get());
        if (sig == nullptr) continue;
        verified.lifetime = lifetime_now(sig, std::min(verified.lifetime, set.ttl));
        for (std::size_t i = 0; i < ldns_rr_list_rr_count(set.records.get()); ++i)
          push_clone(verified.records.get(), ldns_rr_list_rr(set.records.get(), i));
      }
    co_return verified;
  }

  // Walks down from the root's keys to `name`, one label at a time: each name on the way
  // is a secure zone cut (a DS set its parent signed, and keys that match it), not a cut,
  // or a delegation the parent's signed denial shows to have no DS records, below which
  // everything is insecure. Anything else is bogus.
  asio::awaitable<ZoneStatus> zone_of(const ldns_rdf* name) {
    ZoneStatus current = co_await root_status();
    const uint8_t labels = ldns_dname_label_count(name);
    for (uint8_t k = 1; k <= labels && current.kind == ZoneStatus::Kind::Secure; ++k) {
      Rdf step = ancestor_with(name, k);
      const std::string key = name_key(step.get());
      auto known = cache_.find(key, KeyCache::Clock::now());
      if (!known) known = co_await probe_cut(step.get(), current);
      if (!known) co_return ZoneStatus{};
      switch (known->state) {
        case KeyCache::State::Secure:
          current.zone = std::move(step);
          current.keys = known->keys;
          break;
        case KeyCache::State::Insecure:
          current = ZoneStatus{ZoneStatus::Kind::Insecure, nullptr, nullptr};
          break;
        case KeyCache::State::NotACut:
          break;
      }
    }
    co_return current;
  }

  asio::awaitable<ZoneStatus> root_status() {
    Rdf root(ldns_dname_new_frm_str("."));
    if (!root) throw std::bad_alloc();
    auto known = cache_.find(".", KeyCache::Clock::now());
    if (!known) {
      RrList anchor = new_list();
      for (std::size_t i = 0; i < ldns_rr_list_rr_count(anchor_); ++i)
        push_clone(anchor.get(), ldns_rr_list_rr(anchor_, i));
      known = co_await keys_matching(root.get(), anchor.get(), UINT32_MAX);
    }
    if (!known) co_return ZoneStatus{};
    co_return ZoneStatus{ZoneStatus::Kind::Secure, std::move(root), known->keys};
  }

  // What the DS records of `name`, or their signed denial by the zone above, say of it;
  // cached. Nothing when neither holds.
  asio::awaitable<std::optional<KeyCache::Entry>> probe_cut(const ldns_rdf* name,
                                                            const ZoneStatus& parent) {
    const std::string key = name_key(name);
    auto pkt = co_await fetch_packet(key, LDNS_RR_TYPE_DS);
    if (!pkt || ldns_pkt_get_rcode(pkt.get()) != LDNS_RCODE_NOERROR) co_return std::nullopt;
    const AnswerChain chain = answer_chain(pkt.get(), name, LDNS_RR_TYPE_DS);
    if (chain.complete && chain.sets.size() == 1) {
      const SignedSet ds = signed_set(chain.sets.front(), ldns_pkt_answer(pkt.get()));
      const ldns_rr* sig = holding_signature(ds, parent.keys.get(), parent.zone.get());
      if (sig == nullptr) co_return std::nullopt;
      const uint32_t ds_lifetime = lifetime_now(sig, ds.ttl);
      bool checkable = false;
      for (std::size_t i = 0; i < ldns_rr_list_rr_count(ds.records.get()); ++i)
        checkable = checkable || ds_checkable(ldns_rr_list_rr(ds.records.get(), i));
      if (!checkable) {
        // RFC 4035 section 5.2: DS records this validator cannot use make the zone insecure.
        KeyCache::Entry insecure{KeyCache::State::Insecure, nullptr};
        cache_.put(key, insecure, ds_lifetime, KeyCache::Clock::now());
        co_return insecure;
      }
      co_return co_await keys_matching(name, ds.records.get(), ds_lifetime);
    }
    if (!chain.sets.empty()) co_return std::nullopt;
    const VerifiedDenial denial = co_await verified_denial(pkt.get(), parent);
    KeyCache::Entry entry;
    switch (DenialRecords(denial.records.get(), parent.zone.get()).ds_absence(name)) {
      case DenialRecords::NoDs::NotProven:
        co_return std::nullopt;
      case DenialRecords::NoDs::NotACut:
        entry.state = KeyCache::State::NotACut;
        break;
      case DenialRecords::NoDs::Unsigned:
        entry.state = KeyCache::State::Insecure;
        break;
    }
    cache_.put(key, entry, denial.lifetime, KeyCache::Clock::now());
    co_return entry;
  }

  // The zone's DNSKEY set, when keys that `trusted_ds` describe sign it; cached.
  asio::awaitable<std::optional<KeyCache::Entry>> keys_matching(const ldns_rdf* zone,
                                                                const ldns_rr_list* trusted_ds,
                                                                uint32_t ds_ttl) {
    const std::string key = name_key(zone);
    auto pkt = co_await fetch_packet(key, LDNS_RR_TYPE_DNSKEY);
    if (!pkt || ldns_pkt_get_rcode(pkt.get()) != LDNS_RCODE_NOERROR) co_return std::nullopt;
    const AnswerChain chain = answer_chain(pkt.get(), zone, LDNS_RR_TYPE_DNSKEY);
    if (!chain.complete || chain.sets.size() != 1) co_return std::nullopt;
    SignedSet dnskeys = signed_set(chain.sets.front(), ldns_pkt_answer(pkt.get()));
    RrList entry_keys = new_list();
    for (std::size_t k = 0; k < ldns_rr_list_rr_count(dnskeys.records.get()); ++k) {
      const ldns_rr* dnskey = ldns_rr_list_rr(dnskeys.records.get(), k);
      for (std::size_t d = 0; d < ldns_rr_list_rr_count(trusted_ds); ++d)
        if (ds_matches(ldns_rr_list_rr(trusted_ds, d), dnskey)) {
          push_clone(entry_keys.get(), dnskey);
          break;
        }
    }
    const ldns_rr* sig = ldns_rr_list_rr_count(entry_keys.get()) == 0
                             ? nullptr
                             : holding_signature(dnskeys, entry_keys.get(), zone);
    if (sig == nullptr) co_return std::nullopt;
    // Kept no longer than the signature that vouches for the keys (nor the DS records).
    const uint32_t lifetime = lifetime_now(sig, std::min(ds_ttl, dnskeys.ttl));
    KeyCache::Entry entry{KeyCache::State::Secure, shared_list(std::move(dnskeys.records))};
    cache_.put(key, entry, lifetime, KeyCache::Clock::now());
    co_return entry;
  }

  // The reply to (name, type), asked over the lookup's transport.
  asio::awaitable<Packet> fetch_packet(const std::string& name, ldns_rr_type type) {
    LookupError bad;
    auto question = Question::make(name, type, &bad);
    if (!question) co_return nullptr;
    const Exchange ex = co_await fetch_(*question);
    if (ex.error) {
      if (ex.error->kind == LookupError::Kind::Timeout) fetch_failure_ = ex.error;
      co_return nullptr;
    }
    co_return parse(ex.reply);
  }

  const ldns_rr_list* anchor_;
  KeyCache& cache_;
  ChainFetch fetch_;
  std::optional<LookupError> fetch_failure_;
};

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
                                                const TrustAnchor& anchor, KeyCache& cache,
                                                ChainFetch fetch) {
  ChainWalk walk(anchor, cache, std::move(fetch));
  LookupResult result = co_await walk.validate(question, reply, kMaxFollowedAliases);
  if (walk.fetch_failure()) co_return LookupResult{walk.fetch_failure(), {}, false};
  co_return result;
}

}  // namespace qelv::dns
