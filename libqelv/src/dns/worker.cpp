#include "dns/worker.h"

#include <algorithm>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>
#include <cstring>
#include <exception>
#include <memory>

#include "dns/message.h"
#include "dns/query.h"
#include "dns/query_names.h"
#include "dns/resolver.h"

namespace qelv::dns {

namespace {

// The pause between queries; a set stop flag ends it at once.
struct Pause {
  explicit Pause(asio::io_context& io) : timer(io) {}
  asio::steady_timer timer;
  bool stop_seen = false;
};

// Three unanswered queries in a row end a phase.
constexpr uint32_t kMaxConsecutiveFailures = 2;

DnsQueryResult setup_failure_record(uint32_t server_index, const std::string& keyword) {
  QueryRequest request;
  request.server_index = server_index;
  request.protocol = keyword;
  DnsQueryResult r = planned_record(request);
  write_field(r.status, sizeof r.status, "CONNECT_FAIL");
  r.dnssec = -1;
  return r;
}

class Plan {
 public:
  Plan(const WorkerSettings& settings, RunShared& shared, std::shared_ptr<Pause> pause)
      : s_(settings), shared_(shared), pause_(std::move(pause)) {}

  asio::awaitable<void> run() {
    tls_name_ = tls_name_for_server(s_.address);
    co_await do_ptr_lookup();
    const QueryPlan plan = plan_queries(s_);
    const uint32_t per_transport = s_.queries + plan.probe;
    add_to(shared_.total, per_transport * static_cast<uint32_t>(s_.transports.size()));

    for (const Transport& transport : s_.transports) {
      if (shared_.stop.is_set()) co_return;
      auto built = build_resolver(
          {s_.address, transport.kind, transport.port, tls_name_, s_.timeout, s_.validate});
      if (auto* why = std::get_if<std::string>(&built)) {
        (void)why;  // the record says CONNECT_FAIL; the reason is not part of it
        queue_record(shared_, setup_failure_record(s_.server_index, transport.keyword));
        add_to(shared_.done, per_transport);
        continue;
      }
      auto resolver = std::get<std::shared_ptr<Resolver>>(std::move(built));
      if (!co_await cache_miss_phase(resolver, transport, plan)) co_return;
      if (!co_await popular_phase(resolver, transport, plan)) co_return;
    }
  }

 private:
  QueryRequest request(const Transport& transport, std::string name, std::string type,
                       bool popular) const {
    return {s_.timeout,      std::move(name), std::move(type), transport.keyword,
            s_.server_index, s_.validate,     popular};
  }

  // Returns false when the stop flag ended the worker.
  asio::awaitable<bool> cache_miss_phase(std::shared_ptr<Resolver> resolver,
                                         const Transport& transport, const QueryPlan& plan) {
    uint32_t failures = 0;
    for (uint32_t i = 0; i < plan.cache_miss; ++i) {
      if (shared_.stop.is_set()) co_return false;
      std::string name = random_subdomain(i);
      name += '.';
      name += cache_miss_domain;
      const QueryRequest planned = request(transport, std::move(name), "A", false);
      co_await do_query_isolated(*resolver, planned, record_);
      queue_record(shared_, record_);
      add_to(shared_.done, 1);
      failures = record_.responded ? 0 : failures + 1;
      if (failures > kMaxConsecutiveFailures) {
        add_to(shared_.done, plan.cache_miss - i - 1);
        break;
      }
      if (s_.pause.count() != 0) co_await pause();
    }
    co_return true;
  }

  asio::awaitable<bool> popular_phase(std::shared_ptr<Resolver> resolver,
                                      const Transport& transport, const QueryPlan& plan) {
    const auto list =
        build_popular_query_list(plan.use_default, s_.domains, plan.popular, plan.probe != 0);
    uint32_t failures = 0;
    for (std::size_t k = 0; k < list.size(); ++k) {
      if (shared_.stop.is_set()) co_return false;
      const QueryRequest planned = request(transport, list[k].name, list[k].record_type, true);
      co_await do_query_isolated(*resolver, planned, record_);
      if (record_.responded)
        failures = 0;
      else if (list[k].name != probe_name)  // the probe is expected to go unanswered
        ++failures;
      queue_record(shared_, record_);
      add_to(shared_.done, 1);
      if (failures > kMaxConsecutiveFailures) {
        add_to(shared_.done, static_cast<uint32_t>(list.size() - k - 1));
        break;
      }
      if (s_.pause.count() != 0) co_await pause();
    }
    co_return true;
  }

  asio::awaitable<void> pause() {
    if (pause_->stop_seen) co_return;
    pause_->timer.expires_after(s_.pause);
    asio::error_code ec;
    co_await pause_->timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
  }

  asio::awaitable<void> do_ptr_lookup() {
    auto built = build_resolver({s_.address, TransportKind::Udp, 53, tls_name_, s_.timeout, false});
    auto* resolver = std::get_if<std::shared_ptr<Resolver>>(&built);
    if (resolver == nullptr) co_return;
    std::string name;
    if (auto reverse = reverse_name_of(s_.address.to_string())) {
      const LookupResult lookup = co_await (*resolver)->lookup(*reverse, 12 /* PTR */);
      if (!lookup.error)
        for (const AnswerRecord& a : lookup.answers)
          if (a.type == 12) {
            name = a.data;
            break;
          }
    }
    while (!name.empty() && name.back() == '.') name.pop_back();
    DnsServerReverseDns entry;
    std::memset(&entry, 0, sizeof entry);
    entry.server_index = s_.server_index;
    write_field(entry.ptr_name, sizeof entry.ptr_name, name);
    auto names = shared_.reverse_names.lock();
    if (!names.broken()) names->push_back(entry);
  }

  const WorkerSettings& s_;
  RunShared& shared_;
  std::shared_ptr<Pause> pause_;
  std::string tls_name_;
  DnsQueryResult record_;  // the query in hand, filled in place
};

}  // namespace

QueryPlan plan_queries(const WorkerSettings& s) {
  QueryPlan plan;
  plan.use_default =
      s.domains.empty() || std::equal(s.domains.begin(), s.domains.end(), popular_domains.begin(),
                                      popular_domains.end());
  const uint32_t base = plan.use_default ? static_cast<uint32_t>(popular_queries().size())
                                         : 5 * static_cast<uint32_t>(s.domains.size());
  plan.popular = std::min(s.queries / 2, base);
  plan.cache_miss = s.queries - plan.popular;
  plan.probe = s.probe ? 1 : 0;
  return plan;
}

void server_worker(const WorkerSettings& settings, RunShared& shared) {
  std::unique_ptr<asio::io_context> io;
  try {
    io = std::make_unique<asio::io_context>(1);
  } catch (const asio::system_error&) {
    return;  // no run time: this server contributes nothing
  }
  auto pause = std::make_shared<Pause>(*io);
  std::exception_ptr failure;
  {
    auto subscription = shared.stop.subscribe([&io = *io, pause] {
      asio::post(io, [pause] {
        pause->stop_seen = true;
        pause->timer.cancel();
      });
    });
    Plan plan(settings, shared, pause);
    spawn_guarded(*io, plan.run(), [&](std::exception_ptr e) {
      failure = e;
      io->stop();  // the context's one timer keeps waiting
    });
    io->run();
  }
  pause.reset();
  io.reset();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace qelv::dns
