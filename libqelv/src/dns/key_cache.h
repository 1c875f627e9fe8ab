// What a validating resolver has learnt of the zone cuts above the names it looked up:
// the validated DNSKEY set of each secure zone, the names shown not to be cuts, and the
// delegations proven insecure. Kept for the records' TTL and for one resolver, so that
// only the first lookup in a zone fetches its chain; bounded, the entries nearest their
// expiry go first when it is full. Used from the resolver's one thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "dns/ldns_include.h"

namespace qelv::dns {

class KeyCache {
 public:
  enum class State {
    Secure,    // a zone cut with validated keys
    NotACut,   // inside its parent's zone
    Insecure,  // a delegation proven to have no DS records
  };
  struct Entry {
    State state = State::NotACut;
    std::shared_ptr<const ldns_rr_list> keys;  // the zone's DNSKEY set when Secure
  };
  using Clock = std::chrono::steady_clock;

  explicit KeyCache(std::size_t capacity = 1000) : capacity_(capacity) {}

  // `name` in canonical text form.
  std::optional<Entry> find(const std::string& name, Clock::time_point now);
  void put(const std::string& name, Entry entry, uint32_t ttl_seconds, Clock::time_point now);
  std::size_t size() const { return entries_.size(); }

 private:
  struct Stored {
    Entry entry;
    Clock::time_point expires;
  };
  std::size_t capacity_;
  std::map<std::string, Stored> entries_;
};

}  // namespace qelv::dns
