// One query against real servers on loopback, inside the test's own network namespace:
// bind9 for ordinary answers and the scripted fake server for the rest.
#include "dns/query.h"

#include <gtest/gtest.h>

#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>
#include <memory>
#include <stdexcept>

#include "dns/query_names.h"
#include "dns/tests/bind9_server.h"
#include "dns/tests/fake_dns_server.h"
#include "dns/tests/private_network.h"

namespace qelv::dns {
namespace {

using namespace std::chrono_literals;
// The latency bounds further down depend on this value: ordinary answers must arrive in under
// 300'000 us, and silence must be measured at 290'000 us or more. Change them together.
constexpr auto kTimeout = 300ms;

// Blocks the calling thread until the one query has finished on an io_context of its own. The
// exception argument is dropped, so callers judge a failure from the record alone.
DnsQueryResult run_isolated(std::shared_ptr<Resolver> resolver, QueryRequest request) {
  // As in the worker: the io_context ends with the awaited query.
  asio::io_context io(1);
  DnsQueryResult result{};
  spawn_guarded(io, do_query_isolated(std::move(resolver), std::move(request)),
                [&](std::exception_ptr, DnsQueryResult r) {
                  // Writing to a local by reference is sound here because io.run() returns before
                  // this frame ends.
                  result = r;
                  // Makes run() return once the record is in, even if other work is still queued
                  // on the context.
                  io.stop();
                });
  io.run();
  return result;
}

// Builds a new resolver for each call, so no connection carries over from one query to the next.
// The server must be an address literal, since make_address throws on a host name, and std::get
// throws if build_resolver gave no resolver; either way the calling test fails.
DnsQueryResult query(const char* server, TransportKind transport, std::string name,
                     std::string type, bool popular = true, bool validate = false) {
  ResolverSettings settings{asio::ip::make_address(server), transport, 53, "", kTimeout, validate};
  auto resolver = std::get<std::shared_ptr<Resolver>>(build_resolver(settings));
  // Filled by position: validate comes before popular here, the reverse of this function's own
  // parameters. Both are bool, so a swap would compile unnoticed. The 3 is an arbitrary server
  // index that comes back in the record.
  QueryRequest request{
      kTimeout, std::move(name), std::move(type), transport == TransportKind::Udp ? "udp" : "tcp",
      3,        validate,        popular};
  // Handed over, so the resolver's sockets go before the io_context that serves them.
  return run_isolated(std::move(resolver), request);
}

// Both transports run against one pair of servers, started once for the suite. Test bodies reach
// them by address and never through the pointers, which exist to control the servers' lifetime.
class AgainstServers : public ::testing::TestWithParam<TransportKind> {
 protected:
  static void SetUpTestSuite() {
    std::string why;
    // The namespace has to be entered before the servers start, so that their sockets are opened
    // inside it. On failure both pointers stay null and no server is started.
    if (!testing::enter_private_network(&why)) return;
    fake_ = new testing::FakeDnsServer("127.0.0.2");
    bind9_ = new testing::Bind9Server();
  }
  // Deleting null does nothing, so this also works after a setup that returned early.
  static void TearDownTestSuite() {
    delete fake_;
    delete bind9_;
    fake_ = nullptr;
    bind9_ = nullptr;
  }
  void SetUp() override { QELV_REQUIRE_PRIVATE_NETWORK(); }
  static testing::FakeDnsServer* fake_;
  static testing::Bind9Server* bind9_;
};
testing::FakeDnsServer* AgainstServers::fake_ = nullptr;
testing::Bind9Server* AgainstServers::bind9_ = nullptr;

TEST_P(AgainstServers, AnswersFromBind9CarryTheirDataTexts) {
  struct Case {
    const char* server;
    const char* name;
    const char* type;
    const char* status;
    const char* answers;
  };
  const Case cases[] = {
      {"127.0.0.1", "alpha.test", "A", "NOERROR", R"(["192.0.2.1"])"},
      {"::1", "alpha.test", "AAAA", "NOERROR", R"(["2001:db8::1"])"},
      {"127.0.0.1", "alpha.test", "MX", "NOERROR", R"(["10 mail.alpha.test."])"},
      {"127.0.0.1", "alpha.test", "NS", "NOERROR", R"(["ns.alpha.test."])"},
      {"::1", "alpha.test", "SOA", "NOERROR",
       R"(["ns.alpha.test. admin.alpha.test. 1 3600 600 86400 300"])"},
      {"127.0.0.1", "beta.test", "AAAA", "NORECORD", ""},
      {"127.0.0.1", "missing.alpha.test", "A", "NXDOMAIN", ""},
      {"127.0.0.1", "google.com", "A", "REFUSED", ""},
  };
  for (const Case& c : cases) {
    const DnsQueryResult r = query(c.server, GetParam(), c.name, c.type);
    EXPECT_STREQ(r.status, c.status) << c.name << " " << c.type;
    EXPECT_STREQ(r.answers, c.answers) << c.name << " " << c.type;
    EXPECT_STREQ(r.query_name, c.name);
    EXPECT_STREQ(r.record_type, c.type);
    EXPECT_EQ(r.server_index, 3u);
    EXPECT_EQ(r.popular, 1);
    // Having no data still counts as a response, a refusal does not: beta.test AAAA gives NORECORD
    // and responded 1 with empty answers, while google.com gives REFUSED and responded 0.
    EXPECT_EQ(r.responded,
              std::string(c.status) == "NOERROR" || std::string(c.status) == "NORECORD")
        << c.name;
    EXPECT_EQ(r.timed_out, 0);
    // -1 marks a query that did not ask for validation; one that asked and got no validated answer
    // has 0.
    EXPECT_EQ(r.dnssec, -1);
    EXPECT_GT(r.latency_us, 0u);
    EXPECT_LT(r.latency_us, 300'000u);
  }
}

// Both lookups end in NXDOMAIN but differ in responded: a random name under cache_miss_domain is
// expected not to exist, so that status shows the server working, while for the probe name it does
// not count.
TEST_P(AgainstServers, NxdomainCountsAsAResponseOnlyForCacheMissNames) {
  const std::string name = random_subdomain(0) + "." + std::string(cache_miss_domain);
  const DnsQueryResult miss = query("127.0.0.1", GetParam(), name, "A", false);
  EXPECT_STREQ(miss.status, "NXDOMAIN");
  EXPECT_EQ(miss.responded, 1);
  EXPECT_EQ(miss.popular, 0);
  const DnsQueryResult probe = query("::1", GetParam(), std::string(probe_name), "A", true);
  EXPECT_STREQ(probe.status, "NXDOMAIN");
  EXPECT_EQ(probe.responded, 0);
  EXPECT_EQ(probe.popular, 1);
  // The probe is fully qualified and is recorded with its dot.
  EXPECT_STREQ(probe.query_name, std::string(probe_name).c_str());
}

TEST_P(AgainstServers, ScriptedAnswersAreClassifiedByTheirResponseCode) {
  struct Case {
    int rcode;
    const char* status;
  };
  // Code 0 with no records becomes NORECORD, not NOERROR. Codes without a name of their own here
  // are written as a number, so 9 gives RCODE_9; 15 is the largest value the header's four-bit
  // field can hold.
  const Case cases[] = {{0, "NORECORD"}, {1, "FORMERR"}, {2, "SERVFAIL"},
                        {3, "NXDOMAIN"}, {4, "NOTIMP"},  {5, "REFUSED"},
                        {6, "RCODE_6"},  {9, "RCODE_9"}, {15, "RCODE_15"}};
  for (const Case& c : cases) {
    const std::string name = "rcode-" + std::to_string(c.rcode) + ".fake.test";
    const DnsQueryResult r = query("127.0.0.2", GetParam(), name, "A");
    EXPECT_STREQ(r.status, c.status);
    EXPECT_EQ(r.responded, c.rcode == 0) << c.status;
    EXPECT_EQ(r.timed_out, 0);
    EXPECT_STREQ(r.answers, "");
  }
}

TEST_P(AgainstServers, SilenceEndsByTheResolversOwnTimeout) {
  // Validation must not change how a timeout is classified; just dnssec moves, from -1 to 0.
  for (bool validate : {false, true}) {
    const DnsQueryResult r =
        query("127.0.0.2", GetParam(), "silent.fake.test", "A", true, validate);
    EXPECT_STREQ(r.status, "TIMEOUT");
    EXPECT_EQ(r.timed_out, 1);
    EXPECT_EQ(r.responded, 0);
    EXPECT_EQ(r.dnssec, validate ? 0 : -1);
    // Measured, unlike the guard's fallback record.
    EXPECT_GE(r.latency_us, 290'000u);
    // Three times the timeout, which leaves room for a slow machine but still catches a lookup
    // that waits far too long.
    EXPECT_LT(r.latency_us, 900'000u);
  }
}

TEST_P(AgainstServers, SixtyAddressesAreCutInsideTheJsonText) {
  const DnsQueryResult r = query("127.0.0.2", GetParam(), "many.fake.test", "A");
  EXPECT_STREQ(r.status, "NOERROR");
  const std::string answers = r.answers;
  // At the width of the first two addresses, sixty entries need 1 + 60 * 17 + 59 + 1 = 1081
  // characters, so the text stops at 1023, inside the 57th address. Such a record is not valid
  // JSON, and a reader of answers has to allow for that.
  EXPECT_EQ(answers.size(), 1023u);
  // rfind with position 0 can match nowhere but at the start, so this is a prefix check.
  EXPECT_EQ(answers.rfind(R"(["192.168.100.100","192.168.100.101",)", 0), 0u);
  EXPECT_NE(answers.back(), ']');
}

TEST_P(AgainstServers, TruncationCountsAsAResponseOverUdpAndTcpGetsTheWholeAnswer) {
  const DnsQueryResult r = query("127.0.0.2", GetParam(), "tc.fake.test", "A");
  // The UDP resolver does not repeat the query over TCP by itself; the truncated reply is the
  // final result.
  if (GetParam() == TransportKind::Udp) {
    EXPECT_STREQ(r.status, "TRUNCATED");
    EXPECT_STREQ(r.answers, "");
  } else {
    EXPECT_STREQ(r.status, "NOERROR");
    EXPECT_STREQ(r.answers, R"(["192.0.2.7"])");
  }
  EXPECT_EQ(r.responded, 1);
  EXPECT_EQ(r.timed_out, 0);
}

TEST_P(AgainstServers, NamesAreQueriedFullyQualifiedAndRecordedAsPlanned) {
  const DnsQueryResult dotted = query("127.0.0.2", GetParam(), "plain.fake.test.", "A");
  EXPECT_STREQ(dotted.query_name, "plain.fake.test.");
  EXPECT_STREQ(dotted.answers, R"(["192.0.2.1"])");
  const DnsQueryResult bad = query("127.0.0.2", GetParam(), std::string(64, 'x') + ".test", "A");
  // A DNS label holds at most 63 bytes, so 64 are refused. The status keeps 15 characters:
  // "invalid name: " takes 14, which leaves room for a single x.
  EXPECT_STREQ(bad.status, "invalid name: x");
  EXPECT_EQ(bad.responded, 0);
  // Validation asked for, but the answer carries no signatures and the server gives no
  // chain that could prove its zone unsigned: a validation failure.
  const DnsQueryResult unsigned_answer =
      query("127.0.0.2", GetParam(), "plain.fake.test", "A", true, true);
  EXPECT_STREQ(unsigned_answer.status, "SERVFAIL");
  EXPECT_EQ(unsigned_answer.responded, 0);
  EXPECT_EQ(unsigned_answer.dnssec, 0);
  // The server's AD bit alone vouches for nothing: the library checks for itself.
  const DnsQueryResult vouched =
      query("127.0.0.2", GetParam(), "signed.fake.test", "A", true, true);
  EXPECT_STREQ(vouched.status, "SERVFAIL");
  EXPECT_EQ(vouched.dnssec, 0);
  EXPECT_EQ(query("127.0.0.2", GetParam(), "signed.fake.test", "A").dnssec, -1);
}

TEST_P(AgainstServers, AResolverKeepsWorkingAfterTheServerClosedItsConnection) {
  // Over TCP the kept connection is gone after the first answer; the next lookup must not
  // fail for it.
  ResolverSettings settings{
      asio::ip::make_address("127.0.0.2"), GetParam(), 53, "", kTimeout, false};
  // One resolver serves all four lookups, unlike query(), because the reuse of its connection is
  // what matters here.
  auto resolver = std::get<std::shared_ptr<Resolver>>(build_resolver(settings));
  asio::io_context io(1);
  std::vector<DnsQueryResult> records;
  spawn_guarded(
      io,
      [&]() -> asio::awaitable<void> {
        // The hangup comes twice, so recovery has to work again on a connection that was itself a
        // replacement.
        for (const char* name :
             {"hangup.fake.test", "one.fake.test", "hangup.fake.test", "two.fake.test"}) {
          // A named request: GCC 12 destroys a braced temporary argument of a coroutine twice.
          QueryRequest request{kTimeout, name, "A", "tcp", 0, false, true};
          records.push_back(co_await do_query_isolated(resolver, std::move(request)));
        }
        // resolver is declared before io and would otherwise be destroyed after it, leaving its
        // sockets to outlive the context that serves them.
        resolver.reset();
      },
      [&](std::exception_ptr) { io.stop(); });
  io.run();
  // The completion handler drops any exception, so a coroutine that ended early shows up here as
  // too few records.
  ASSERT_EQ(records.size(), 4u);
  for (const DnsQueryResult& r : records) {
    EXPECT_STREQ(r.status, "NOERROR") << r.query_name;
    EXPECT_STREQ(r.answers, R"(["192.0.2.1"])") << r.query_name;
  }
}

// The fixture starts no server on this address. UDP sees the refusal too, since a connected socket
// reports the port-unreachable reply as an error. The system's text is cut to 15 characters, as
// the status is elsewhere.
TEST_P(AgainstServers, ARefusedConnectionIsReportedByItsErrorText) {
  const DnsQueryResult r = query("127.0.0.3", GetParam(), "alpha.test", "A");
  EXPECT_STREQ(r.status, "Connection refu");
  EXPECT_EQ(r.responded, 0);
  EXPECT_EQ(r.timed_out, 0);
}

INSTANTIATE_TEST_SUITE_P(Transports, AgainstServers,
                         ::testing::Values(TransportKind::Udp, TransportKind::Tcp),
                         [](const auto& info) {
                           return info.param == TransportKind::Udp ? "udp" : "tcp";
                         });

// Resolvers that misbehave in ways a real one cannot be made to, for the guard.
class HangingResolver : public Resolver {
 public:
  // Ignores any time limit, so nothing but cancellation from outside ends it within the hour.
  asio::awaitable<LookupResult> lookup(std::string, uint16_t) override {
    asio::steady_timer forever(co_await asio::this_coro::executor, std::chrono::hours(1));
    co_await forever.async_wait(asio::use_awaitable);
    co_return LookupResult{};
  }
};

class FailingResolver : public Resolver {
 public:
  asio::awaitable<LookupResult> lookup(std::string, uint16_t) override {
    throw std::logic_error("resolver bug");
    // Never reached, but it makes the function a coroutine: the exception is then raised when the
    // lookup is awaited and not by the call itself.
    co_return LookupResult{};
  }
};

TEST(QueryGuard, GivesUpOnALookupThatOverrunsItsTimeout) {
  QueryRequest request{50ms, "alpha.test", "MX", "udp", 1, true, true};
  const auto start = std::chrono::steady_clock::now();
  const DnsQueryResult r = run_isolated(std::make_shared<HangingResolver>(), request);
  // Well above the 50 ms limit, to allow for the guard's own margin and a busy machine, yet far
  // below the resolver's hour.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1500ms);
  EXPECT_STREQ(r.status, "TIMEOUT");
  EXPECT_EQ(r.timed_out, 1);
  // The guard's fallback record carries no measured time, which tells it apart from a resolver's
  // own timeout, where latency is at least 290'000 us.
  EXPECT_EQ(r.latency_us, 0u);
  EXPECT_EQ(r.dnssec, 0);
  EXPECT_STREQ(r.query_name, "alpha.test");
  EXPECT_STREQ(r.record_type, "MX");
}

class AnsweringResolver : public Resolver {
 public:
  asio::awaitable<LookupResult> lookup(std::string, uint16_t) override {
    co_return LookupResult{std::nullopt, {{1, "192.0.2.9"}}, false};
  }
};

// The order matters: the hanging lookup has to come first, and both are awaited by the same
// coroutine, so a cancellation left over from the first would strike the second.
TEST(QueryGuard, TheThreadQueriesOnAfterTheGuardEndedALookup) {
  // The guard cancels what the worker's thread awaits; the next query on that thread must
  // not inherit the cancellation.
  asio::io_context io(1);
  std::vector<DnsQueryResult> records;
  spawn_guarded(
      io,
      [&]() -> asio::awaitable<void> {
        QueryRequest hanging{50ms, "alpha.test", "A", "udp", 1, false, true};
        records.push_back(co_await do_query_isolated(std::make_shared<HangingResolver>(), hanging));
        QueryRequest answered{50ms, "beta.test", "A", "udp", 1, false, true};
        records.push_back(
            co_await do_query_isolated(std::make_shared<AnsweringResolver>(), answered));
      },
      [&](std::exception_ptr) { io.stop(); });
  io.run();
  // An assertion that stops the test, because the lines below index into the vector.
  ASSERT_EQ(records.size(), 2u);
  EXPECT_STREQ(records[0].status, "TIMEOUT");
  EXPECT_EQ(records[0].timed_out, 1);
  EXPECT_STREQ(records[1].status, "NOERROR");
  EXPECT_STREQ(records[1].answers, R"(["192.0.2.9"])");
}

TEST(QueryGuard, ATaskThatFailsGivesPanic) {
  QueryRequest request{50ms, "alpha.test", "A", "tcp", 1, false, false};
  const DnsQueryResult r = run_isolated(std::make_shared<FailingResolver>(), request);
  // The exception becomes a status and its message is not recorded. It is not a timeout either, so
  // timed_out stays 0, and dnssec is -1 because this request did not ask for validation.
  EXPECT_STREQ(r.status, "PANIC");
  EXPECT_EQ(r.timed_out, 0);
  EXPECT_EQ(r.responded, 0);
  EXPECT_EQ(r.dnssec, -1);
  EXPECT_STREQ(r.protocol, "tcp");
}

}  // namespace
}  // namespace qelv::dns
