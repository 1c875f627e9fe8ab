#include "dns/query.h"

#include <algorithm>
#include <asio/this_coro.hpp>
#include <cstring>
#include <exception>
#include <nlohmann/json.hpp>

#include "dns/classify.h"
#include "dns/deadlines.h"
#include "dns/query_names.h"

namespace qelv::dns {

void write_field(char* field, std::size_t capacity, std::string_view text) {
  std::memset(field, 0, capacity);
  std::memcpy(field, text.data(), std::min(text.size(), capacity - 1));
}

namespace {

void fill_planned(DnsQueryResult& r, const QueryRequest& request) {
  std::memset(&r, 0, sizeof r);
  r.server_index = request.server_index;
  write_field(r.protocol, sizeof r.protocol, request.protocol);
  r.popular = request.popular ? 1 : 0;
  write_field(r.query_name, sizeof r.query_name, request.name);
  write_field(r.record_type, sizeof r.record_type, request.record_type);
  r.dnssec = request.validate ? 0 : -1;
}

}  // namespace

DnsQueryResult planned_record(const QueryRequest& request) {
  DnsQueryResult r;
  fill_planned(r, request);
  return r;
}

std::string answers_json(const LookupResult& lookup) {
  nlohmann::json list = nlohmann::json::array();
  for (const AnswerRecord& a : lookup.answers) list.push_back(a.data);
  try {
    return list.dump();
  } catch (const nlohmann::json::exception&) {  // data that is not UTF-8
    return "[]";
  }
}

namespace {

// One lookup and its latency: the part of a query that awaits, kept apart from the record
// so that the coroutine frames a query needs stay small.
struct TimedLookup {
  LookupResult lookup;
  uint64_t latency_us = 0;
};

asio::awaitable<TimedLookup> timed_lookup(Resolver& resolver, const QueryRequest& request) {
  const uint16_t type = record_type_from_str(request.record_type);
  std::string fqdn = request.name;
  if (fqdn.empty() || fqdn.back() != '.') fqdn += '.';
  TimedLookup timed;
  const auto start = std::chrono::steady_clock::now();
  timed.lookup = co_await resolver.lookup(std::move(fqdn), type);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  timed.latency_us =
      static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count());
  co_return timed;
}

// Fills `record`, planned fields included, from the lookup's outcome.
void fill_record(DnsQueryResult& record, const QueryRequest& request, const TimedLookup& timed) {
  fill_planned(record, request);
  record.latency_us = timed.latency_us;
  const LookupResult& lookup = timed.lookup;
  if (!lookup.error) {
    record.responded = 1;
    write_field(record.status, sizeof record.status, "NOERROR");
    write_field(record.answers, sizeof record.answers, answers_json(lookup));
    // Only what the resolver itself checked counts as validated.
    if (request.validate) record.dnssec = lookup.validated ? 1 : 0;
    return;
  }
  const Classification c =
      classify_resolve_error(*lookup.error, request.popular, request.validate, lookup.error->text);
  write_field(record.status, sizeof record.status, c.status);
  record.responded = c.responded ? 1 : 0;
  record.timed_out = c.timed_out ? 1 : 0;
  if (c.dnssec == DnssecUpdate::Valid) record.dnssec = 1;
  if (c.dnssec == DnssecUpdate::NotValid) record.dnssec = 0;
}

}  // namespace

asio::awaitable<DnsQueryResult> do_query(std::shared_ptr<Resolver> resolver, QueryRequest request) {
  const TimedLookup timed = co_await timed_lookup(*resolver, request);
  DnsQueryResult record;
  fill_record(record, request, timed);
  co_return record;
}

namespace {

// The guard's deadline: when it passes, the lookup the worker awaits is cancelled.
class Guard final : public Deadlines::Watch {
 public:
  using Deadlines::Watch::Watch;

 private:
  void on_expiry() override { owner().cancel_guarded(); }
};

void fill_fallback(DnsQueryResult& record, const QueryRequest& request, const char* status,
                   bool timed_out) {
  fill_planned(record, request);
  write_field(record.status, sizeof record.status, status);
  record.timed_out = timed_out ? 1 : 0;
}

bool is_cancellation(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const asio::system_error& e) {
    return e.code() == asio::error::operation_aborted;
  } catch (...) {
    return false;
  }
}

}  // namespace

asio::awaitable<void> do_query_isolated(Resolver& resolver, const QueryRequest& request,
                                        DnsQueryResult& record) {
  Deadlines& deadlines = Deadlines::of(co_await asio::this_coro::executor);
  std::exception_ptr failure;
  {
    Guard guard(deadlines,
                std::chrono::steady_clock::now() + request.timeout + std::chrono::seconds(1));
    try {
      const TimedLookup timed = co_await timed_lookup(resolver, request);
      if (!guard.expired()) {
        fill_record(record, request, timed);
        co_return;
      }
    } catch (...) {
      failure = std::current_exception();
    }
    if (guard.expired()) {
      // What the lookup left is discarded, and the thread may await again.
      co_await asio::this_coro::reset_cancellation_state();
      fill_fallback(record, request, "TIMEOUT", true);
      co_return;
    }
  }
  fill_fallback(record, request, is_cancellation(failure) ? "CANCELLED" : "PANIC", false);
}

asio::awaitable<DnsQueryResult> do_query_isolated(std::shared_ptr<Resolver> resolver,
                                                  QueryRequest request) {
  DnsQueryResult record;
  co_await do_query_isolated(*resolver, request, record);
  co_return record;
}

}  // namespace qelv::dns
