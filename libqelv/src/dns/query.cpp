#include "dns/query.h"

#include <algorithm>
#include <asio/co_spawn.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <cstring>
#include <exception>
#include <nlohmann/json.hpp>
#include <optional>

#include "dns/classify.h"
#include "dns/query_names.h"

namespace qelv::dns {

void write_field(char* field, std::size_t capacity, std::string_view text) {
  std::memset(field, 0, capacity);
  std::memcpy(field, text.data(), std::min(text.size(), capacity - 1));
}

DnsQueryResult planned_record(const QueryRequest& request) {
  DnsQueryResult r;
  std::memset(&r, 0, sizeof r);
  r.server_index = request.server_index;
  write_field(r.protocol, sizeof r.protocol, request.protocol);
  r.popular = request.popular ? 1 : 0;
  write_field(r.query_name, sizeof r.query_name, request.name);
  write_field(r.record_type, sizeof r.record_type, request.record_type);
  r.dnssec = request.validate ? 0 : -1;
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

asio::awaitable<DnsQueryResult> do_query(std::shared_ptr<Resolver> resolver, QueryRequest request) {
  DnsQueryResult record = planned_record(request);
  const uint16_t type = record_type_from_str(request.record_type);
  std::string fqdn = request.name;
  if (fqdn.empty() || fqdn.back() != '.') fqdn += '.';

  const auto start = std::chrono::steady_clock::now();
  const LookupResult lookup = co_await resolver->lookup(std::move(fqdn), type);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  record.latency_us =
      static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count());

  if (!lookup.error) {
    record.responded = 1;
    write_field(record.status, sizeof record.status, "NOERROR");
    write_field(record.answers, sizeof record.answers, answers_json(lookup));
    // Only what the resolver itself checked counts as validated.
    if (request.validate) record.dnssec = lookup.validated ? 1 : 0;
    co_return record;
  }
  const Classification c =
      classify_resolve_error(*lookup.error, request.popular, request.validate, lookup.error->text);
  write_field(record.status, sizeof record.status, c.status);
  record.responded = c.responded ? 1 : 0;
  record.timed_out = c.timed_out ? 1 : 0;
  if (c.dnssec == DnssecUpdate::Valid) record.dnssec = 1;
  if (c.dnssec == DnssecUpdate::NotValid) record.dnssec = 0;
  co_return record;
}

namespace {

// Where the spawned task leaves its outcome for the awaiting worker.
struct TaskOutcome {
  explicit TaskOutcome(asio::any_io_executor ex) : wake(ex) {}
  asio::steady_timer wake;
  bool ended = false;
  std::optional<DnsQueryResult> record;
  std::exception_ptr failure;
};

DnsQueryResult fallback_record(const QueryRequest& request, const char* status, bool timed_out) {
  DnsQueryResult r = planned_record(request);
  write_field(r.status, sizeof r.status, status);
  r.timed_out = timed_out ? 1 : 0;
  return r;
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

asio::awaitable<DnsQueryResult> do_query_isolated(std::shared_ptr<Resolver> resolver,
                                                  QueryRequest request) {
  auto executor = co_await asio::this_coro::executor;
  auto outcome = std::make_shared<TaskOutcome>(executor);
  asio::co_spawn(executor, do_query(std::move(resolver), request),
                 [outcome](std::exception_ptr failure, DnsQueryResult record) {
                   outcome->ended = true;
                   if (failure)
                     outcome->failure = failure;
                   else
                     outcome->record = record;
                   outcome->wake.cancel();
                 });
  outcome->wake.expires_after(request.timeout + std::chrono::seconds(1));
  if (!outcome->ended) {
    asio::error_code ec;
    co_await outcome->wake.async_wait(asio::redirect_error(asio::use_awaitable, ec));
  }
  if (outcome->record) co_return *outcome->record;
  if (!outcome->ended) co_return fallback_record(request, "TIMEOUT", true);
  co_return fallback_record(request, is_cancellation(outcome->failure) ? "CANCELLED" : "PANIC",
                            false);
}

}  // namespace qelv::dns
