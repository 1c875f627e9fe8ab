// The names a DNS run queries and the settings derived from a resolver's address:
// the built-in popular names, the NXDOMAIN probe, random cache-miss labels, record-type
// texts and the TLS server names of well-known public resolvers.
#pragma once

#include <array>
#include <asio/ip/address.hpp>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qelv::dns {

struct PlannedQuery {
  std::string name;
  std::string record_type;
  bool operator==(const PlannedQuery&) const = default;
};

extern const std::array<std::string_view, 15> popular_domains;

// Domain-major, types in the order A, AAAA, MX, NS, SOA; the 4th, 6th and 12th domains
// have no AAAA entry, so 72 entries in all.
const std::vector<PlannedQuery>& popular_queries();

// Fully qualified, under the reserved top-level domain ".invalid"; the worker recognises it
// by exact equality.
inline constexpr std::string_view probe_name = "nxdomain-probe.velmora.invalid.";

// Random labels under this domain do not exist, so every query of one misses the cache.
inline constexpr std::string_view cache_miss_domain = "cache-miss.velmora.net";

// Identifies the calling thread within the process: ThreadId(n), numbered from 1 in the
// order threads first ask.
const std::string& thread_id_text();

// 16 lower-case hexadecimal digits derived from a thread's identifier text and a seed.
std::string random_label(std::string_view thread_text, uint32_t seed);

// random_label of the calling thread: the same names for every transport of a worker,
// other names for every other worker.
std::string random_subdomain(uint32_t seed);

// The DNS record type of a record-type text (exact match); anything unknown is A.
uint16_t record_type_from_str(std::string_view text);

// The first `limit` popular queries (built-in table or each domain with the five types),
// with (probe_name, "A") in front when `probe` is set.
std::vector<PlannedQuery> build_popular_query_list(bool use_default,
                                                   const std::vector<std::string>& domains,
                                                   uint32_t limit, bool probe);

// The TLS server name of a well-known public resolver, else the address's canonical text.
std::string tls_name_for_server(const asio::ip::address& address);

}  // namespace qelv::dns
