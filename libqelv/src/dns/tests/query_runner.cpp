#include "dns/tests/query_runner.h"

#include <gtest/gtest.h>

#include <asio/io_context.hpp>
#include <memory>

#include "dns/query.h"
#include "dns/query_names.h"

namespace qelv::dns::testing {

std::vector<DnsQueryResult> run_queries(const TransportCase& t, const char* server,
                                        const std::vector<Planned>& queries, bool validate,
                                        std::chrono::milliseconds timeout,
                                        const std::function<void(std::size_t)>& before) {
  const auto address = asio::ip::make_address(server);
  ResolverSettings settings{address, t.kind,  t.port, tls_name_for_server(address),
                            timeout, validate};
  auto built = build_resolver(settings);
  if (auto* why = std::get_if<std::string>(&built)) {
    ADD_FAILURE() << t.keyword << ": " << *why;
    return {};
  }
  auto resolver = std::get<std::shared_ptr<Resolver>>(std::move(built));
  std::vector<DnsQueryResult> records;
  asio::io_context io(1);
  spawn_guarded(
      io,
      [&]() -> asio::awaitable<void> {
        for (const Planned& q : queries) {
          if (before) before(records.size());
          // A named request: GCC 12 destroys a braced temporary argument of a coroutine twice.
          QueryRequest request{timeout, q.name, q.type, t.keyword, 0, validate, q.popular};
          records.push_back(co_await do_query_isolated(resolver, std::move(request)));
        }
        resolver.reset();
      },
      [&](std::exception_ptr) { io.stop(); });
  io.run();
  return records;
}

}  // namespace qelv::dns::testing
