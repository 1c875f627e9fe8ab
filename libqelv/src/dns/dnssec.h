// DNSSEC validation of the stub resolver's answers: each record set of the answer (the
// aliases followed and the final set), or the denial records of a negative answer, is
// checked against the keys of its own zone, each zone's keys against the DS records of
// its parent, up to the root's keys and the trust anchor. Unsigned data stands only
// where the parent's signed denial of a DS record proves its zone insecure. The keys, DS
// records and denials are fetched from the same server over the same transport.
#pragma once

#include <asio/awaitable.hpp>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dns/exchange.h"
#include "dns/key_cache.h"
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

// The outcome of `reply` to `question`, validated: an answer whose every set holds (or
// lies in a zone proven insecure) is `validated`; a negative answer for the chain's last
// name whose denial holds (or that comes from a zone proven insecure) is `proven`;
// anything else that a signature speaks for is a DnssecFailed error. Aliases the reply
// leaves open are followed with further queries. `cache` keeps what the walk learnt for
// the resolver's next lookups. A timeout while fetching is the lookup's timeout.
asio::awaitable<LookupResult> validated_outcome(const Question& question,
                                                const std::vector<uint8_t>& reply,
                                                const TrustAnchor& anchor, KeyCache& cache,
                                                ChainFetch fetch);

}  // namespace qelv::dns
