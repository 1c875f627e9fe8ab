// DNS messages of the stub resolver, built and read with ldns: the wire form of one query
// and what a reply to it says.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dns/lookup_result.h"

namespace qelv::dns {

class Question {
 public:
  // Fails with a LookupError when `fqdn` is not a valid DNS name.
  static std::optional<Question> make(std::string_view fqdn, uint16_t type, LookupError* error);

  uint16_t type() const { return type_; }
  // A query with recursion desired; EDNS(0) with the DO bit only when `dnssec_ok`.
  std::vector<uint8_t> to_wire(uint16_t id, bool dnssec_ok) const;

  // nullopt when `wire` is no reply to this question with this id (a stray datagram);
  // otherwise the outcome the reply carries.
  std::optional<LookupResult> read_reply(const uint8_t* wire, std::size_t size, uint16_t id) const;
  // The outcome a reply carries; `wire` passed read_reply.
  LookupResult outcome(const std::vector<uint8_t>& wire) const;

  std::string name_text() const;

 private:
  struct RdfDeleter {
    void operator()(void* rdf) const;
  };
  std::shared_ptr<void> name_;  // ldns_rdf*
  uint16_t type_ = 1;
};

// The in-addr.arpa or ip6.arpa name of an address text, fully qualified.
std::optional<std::string> reverse_name_of(std::string_view address);

}  // namespace qelv::dns
