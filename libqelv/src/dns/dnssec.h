// DNSSEC validation of the stub resolver's answers: the signatures of an answer, or of
// the denial records of a negative one, are checked against the zone's keys, each zone's
// keys against the DS records of its parent, up to the root's keys and the trust anchor.
// The keys and DS records are fetched from the same server over the same transport.
#pragma once

#include <asio/awaitable.hpp>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dns/exchange.h"
#include "dns/message.h"

namespace qelv::dns {

// The root zone's trust anchor, in the form of DS records.
class TrustAnchor {
 public:
  // Reads DNSKEY or DS records in master-file form (comments and blank lines allowed).
  static std::shared_ptr<const TrustAnchor> load(const std::string& path, std::string* why);
  ~TrustAnchor();
  TrustAnchor(const TrustAnchor&) = delete;
  TrustAnchor& operator=(const TrustAnchor&) = delete;
  const void* ds_records() const { return ds_; }  // ldns_rr_list*

 private:
  TrustAnchor() = default;
  void* ds_ = nullptr;
};

inline constexpr const char* kRootTrustAnchorPath = "/usr/share/dns/root.key";

// Sends one more query (DO bit set) over the lookup's transport.
using ChainFetch = std::function<asio::awaitable<Exchange>(const Question&)>;

// The outcome of `reply` to `question`, validated: an answer whose signatures hold is
// `validated`; a negative answer whose denial records hold is `proven`; signed data that
// does not hold is a DnssecFailed error. Data that carries no signatures at all stays
// as it came, not validated. A timeout while fetching the chain is the lookup's timeout.
asio::awaitable<LookupResult> validated_outcome(const Question& question,
                                                const std::vector<uint8_t>& reply,
                                                const TrustAnchor& anchor, ChainFetch fetch);

}  // namespace qelv::dns
