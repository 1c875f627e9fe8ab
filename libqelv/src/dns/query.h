// One query of a DNS run, from the planned name to a filled result record.
#pragma once

#include <asio/awaitable.hpp>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "dns/resolver.h"
#include "qelv.h"

namespace qelv::dns {

struct QueryRequest {
  std::chrono::milliseconds timeout{5000};
  std::string name;         // as planned
  std::string record_type;  // text
  std::string protocol;     // the transport keyword as the caller gave it
  uint32_t server_index = 0;
  bool validate = false;
  bool popular = false;
};

// Writes `text` into a zeroed field of `capacity` bytes, cut to capacity - 1 bytes.
void write_field(char* field, std::size_t capacity, std::string_view text);

// The record with every field that does not depend on the outcome filled.
DnsQueryResult planned_record(const QueryRequest& request);

// The JSON array of the answers' data texts, cut to what the record holds.
std::string answers_json(const LookupResult& lookup);

// Runs the lookup and classifies its outcome.
asio::awaitable<DnsQueryResult> do_query(std::shared_ptr<Resolver> resolver, QueryRequest request);

// Runs do_query as a task of its own under a guard of the timeout plus one second, so a
// lookup that overruns its own timeout cannot hold the worker; always yields a record.
asio::awaitable<DnsQueryResult> do_query_isolated(std::shared_ptr<Resolver> resolver,
                                                  QueryRequest request);

}  // namespace qelv::dns
