// One query of a DNS run, from the planned name to a filled result record.
#pragma once

#include <asio/awaitable.hpp>
#include <asio/bind_cancellation_slot.hpp>
#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "dns/deadlines.h"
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

// Runs do_query under a guard of the timeout plus one second, so a lookup that overruns
// its own timeout cannot hold the worker: when the guard expires, what the lookup awaits
// is cancelled and a fallback record stands in for its result. Always yields a record.
// Must be awaited in a thread of execution started by spawn_guarded.
asio::awaitable<DnsQueryResult> do_query_isolated(std::shared_ptr<Resolver> resolver,
                                                  QueryRequest request);
// The same, filling `record` in place: the form the worker uses, which spares the copies
// of a record handed back by value and keeps the coroutine frames small. The arguments
// must outlive the await.
asio::awaitable<void> do_query_isolated(Resolver& resolver, const QueryRequest& request,
                                        DnsQueryResult& record);

// Spawns `work` on `io` as the thread of execution whose lookups the guard of
// do_query_isolated can end; one such thread per io_context at a time.
// `work` is an awaitable or a function that returns one, as for asio::co_spawn. The
// context's one timer keeps it from running out of work: end it with io_context::stop.
template <typename Work, typename Handler>
void spawn_guarded(asio::io_context& io, Work&& work, Handler&& handler) {
  asio::co_spawn(io, std::forward<Work>(work),
                 asio::bind_cancellation_slot(Deadlines::of(io.get_executor()).guard_slot(),
                                              std::forward<Handler>(handler)));
}

}  // namespace qelv::dns
