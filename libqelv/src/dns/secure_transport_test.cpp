// The encrypted transports and DNSSEC validation against real servers (bind9 and the
// DoQ relay in front of it), with the test's own certificate authority and fake root
// mounted over the system's trust store and root key, so the production paths verify.
#include <gtest/gtest.h>

#include <asio/io_context.hpp>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "dns/bench_run.h"
#include "dns/connection_resolver.h"
#include "dns/query.h"
#include "dns/query_names.h"
#include "dns/tests/library_faults.h"
#include "dns/tests/query_runner.h"
#include "dns/tests/run_driver.h"
#include "dns/tests/secure_servers.h"

namespace qelv::dns {
namespace {

using namespace std::chrono_literals;
constexpr auto kTimeout = 1500ms;

using testing::Planned;
using testing::TransportCase;

const TransportCase kSecure[] = {{"dot", TransportKind::Tls, 853},
                                 {"doh", TransportKind::Https, 443},
                                 {"doq", TransportKind::Quic, 853}};
const TransportCase kAll[] = {{"udp", TransportKind::Udp, 53},
                              {"tcp", TransportKind::Tcp, 53},
                              kSecure[0],
                              kSecure[1],
                              kSecure[2]};

std::vector<DnsQueryResult> run_queries(const TransportCase& t, const char* server,
                                        const std::vector<Planned>& queries, bool validate,
                                        const std::function<void(std::size_t)>& before = {}) {
  return testing::run_queries(t, server, queries, validate, kTimeout, before);
}

struct Scenario {
  const char* name;
  const char* server;
  Planned query;
  const char* status;  // GnuTLS's failures (DoQ) are told in OpenSSL's words too
  bool responded;
  bool timed_out;
  const char* answers;
  bool connects;  // the one connection serves both queries
};

// clang-format off
const Scenario kScenarios[] = {
    {"answer", "127.0.0.1", {"alpha.test", "A"}, "NOERROR", true, false, R"(["192.0.2.1"])", true},
    {"nxdomain", "::1", {"missing.alpha.test", "A"}, "NXDOMAIN", false, false, "", true},
    {"no_records", "127.0.0.1", {"beta.test", "AAAA"}, "NORECORD", true, false, "", true},
    {"silence", "127.0.0.6", {"alpha.test", "A"}, "TIMEOUT", false, true, "", false},
    {"wrong_name", "127.0.0.4", {"alpha.test", "A"}, "IP address mism", false, false, "", false},
    {"unknown_ca", "127.0.0.5", {"alpha.test", "A"}, "unable to get l", false, false, "", false},
};
// clang-format on

void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

class SecureTransport : public ::testing::TestWithParam<std::tuple<TransportCase, Scenario>> {
 protected:
  void SetUp() override { QELV_REQUIRE_SECURE_SERVERS(); }
};

TEST_P(SecureTransport, ClassifiesTheOutcomeAndKeepsItsOneConnection) {
  const auto& [t, s] = GetParam();
  const std::uint64_t opened_before = connections_opened(t.kind);
  const auto records = run_queries(t, s.server, {s.query, s.query}, false);
  ASSERT_EQ(records.size(), 2u);
  for (const DnsQueryResult& r : records) {
    EXPECT_STREQ(r.status, s.status);
    EXPECT_EQ(r.responded, s.responded);
    EXPECT_EQ(r.timed_out, s.timed_out);
    EXPECT_EQ(r.dnssec, -1);
    EXPECT_STREQ(r.answers, s.answers);
    EXPECT_STREQ(r.protocol, t.keyword);
    if (s.timed_out) {
      // Ended by the resolver's own timeout, the handshake included, and measured.
      EXPECT_GE(r.latency_us, 1'490'000u);
      EXPECT_LT(r.latency_us, 2'400'000u);
    }
  }
  // A failed connection is not kept: the second lookup opens its own.
  EXPECT_EQ(connections_opened(t.kind) - opened_before, s.connects ? 1u : 2u);
}

INSTANTIATE_TEST_SUITE_P(Cases, SecureTransport,
                         ::testing::Combine(::testing::ValuesIn(kSecure),
                                            ::testing::ValuesIn(kScenarios)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).keyword) + "_" +
                                  std::get<1>(info.param).name;
                         });

// A server that went away without a word leaves the kept connection silent: the lookup
// that meets it times out, and the next one must open a new connection instead of waiting
// on the dead one. The relay is restarted after the first query.
TEST(SecureTransportRestart, AfterTheServerRestartsDoqReconnects) {
  QELV_REQUIRE_SECURE_SERVERS();
  const std::uint64_t opened_before = connections_opened(TransportKind::Quic);
  const Planned query{"alpha.test", "A"};
  const auto records =
      run_queries(kSecure[2], "127.0.0.1", {query, query, query, query}, false, [](std::size_t i) {
        if (i == 1) testing::restart_doq_relay(400ms);
      });
  ASSERT_EQ(records.size(), 4u);
  EXPECT_STREQ(records[0].status, "NOERROR");
  // The first lookup after the restart goes to the dead connection and only its own
  // timeout ends it.
  EXPECT_STREQ(records[1].status, "TIMEOUT");
  EXPECT_GE(records[1].latency_us, 1'490'000u);
  for (std::size_t i = 2; i < records.size(); ++i) {
    EXPECT_STREQ(records[i].status, "NOERROR") << i;
    EXPECT_STREQ(records[i].answers, R"(["192.0.2.1"])") << i;
  }
  EXPECT_EQ(connections_opened(TransportKind::Quic) - opened_before, 2u);
}

// A library call that fails (out of memory, out of entropy) fails only the lookup that
// made it, in the library's words, and the next lookup gets a new connection.
struct LibraryFailure {
  const char* name;
  testing::FailingCall call;
  TransportCase transport;
  const char* status;  // the library's text, cut
};

const LibraryFailure kLibraryFailures[] = {
    {"gnutls_rnd", testing::FailingCall::GnutlsRnd, kSecure[2], "Failed to acqui"},
    {"gnutls_init", testing::FailingCall::GnutlsInit, kSecure[2], "Internal error "},
    {"ngtcp2_conn_client_new", testing::FailingCall::Ngtcp2ClientNew, kSecure[2],
     "QUIC: ERR_NOMEM"},
    {"nghttp2_session_client_new", testing::FailingCall::Nghttp2ClientNew, kSecure[1],
     "Out of memory"},
};

void PrintTo(const LibraryFailure& f, std::ostream* os) { *os << f.name; }

class LibraryFailures : public ::testing::TestWithParam<LibraryFailure> {
 protected:
  void SetUp() override { QELV_REQUIRE_SECURE_SERVERS(); }
  void TearDown() override { testing::set_failing_call(testing::FailingCall::None); }
};

TEST_P(LibraryFailures, FailTheLookupWithTheLibrarysText) {
  const LibraryFailure& f = GetParam();
  const std::uint64_t opened_before = connections_opened(f.transport.kind);
  const Planned query{"alpha.test", "A"};
  const auto records =
      run_queries(f.transport, "127.0.0.1", {query, query}, false, [&](std::size_t i) {
        testing::set_failing_call(i == 0 ? f.call : testing::FailingCall::None);
      });
  ASSERT_EQ(records.size(), 2u);
  EXPECT_STREQ(records[0].status, f.status);
  EXPECT_EQ(records[0].responded, 0);
  EXPECT_EQ(records[0].timed_out, 0);
  EXPECT_STREQ(records[1].status, "NOERROR");
  EXPECT_STREQ(records[1].answers, R"(["192.0.2.1"])");
  EXPECT_EQ(connections_opened(f.transport.kind) - opened_before, 2u);
}

INSTANTIATE_TEST_SUITE_P(Calls, LibraryFailures, ::testing::ValuesIn(kLibraryFailures),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LibraryFailuresAtSetup, ADoqResolverWithoutCredentialsIsNotBuilt) {
  testing::set_failing_call(testing::FailingCall::GnutlsCredentials);
  const auto address = asio::ip::make_address("127.0.0.1");
  auto built = build_resolver({address, TransportKind::Quic, 853, "127.0.0.1", kTimeout, false});
  testing::set_failing_call(testing::FailingCall::None);
  ASSERT_TRUE(std::holds_alternative<std::string>(built));
  EXPECT_EQ(std::get<std::string>(built), "QUIC: Internal error in memory allocation.");
}

TEST(SecureRun, AllFiveTransportsAgainstOneServer) {
  QELV_REQUIRE_SECURE_SERVERS();
  testing::RunSpec spec{
      {"127.0.0.1"}, {"udp", "tcp", "dot", "doh", "doq"}, {"alpha.test", "beta.test"}, 20, 0, 2000};
  spec.validate = true;
  std::map<TransportKind, std::uint64_t> before;
  for (const TransportCase& t : kAll) before[t.kind] = connections_opened(t.kind);
  DnsBenchHandle* handle = testing::start(spec);
  ASSERT_NE(handle, nullptr);
  const testing::Finished f = testing::drain(handle);
  EXPECT_EQ(f.total, 5u * 20u);
  EXPECT_EQ(f.done, f.total);
  ASSERT_EQ(f.records.size(), f.total);
  const auto& records = f.records;
  const auto& protocols = spec.protocols;
  std::map<std::string, int> answered;
  for (const DnsQueryResult& r : records) {
    EXPECT_EQ(r.responded, 1) << r.protocol << " " << r.query_name << " " << r.status;
    answered[r.protocol] += std::strcmp(r.status, "NOERROR") == 0;
    // The cache-miss zone is signed: its denials are proven; the test zones are not.
    if (!r.popular) {
      EXPECT_EQ(r.dnssec, 1) << r.protocol << " " << r.query_name;
    }
  }
  for (const char* p : protocols) EXPECT_GT(answered[p], 0) << p;
  for (const TransportCase& t : kAll)
    if (t.kind != TransportKind::Udp) {
      EXPECT_EQ(connections_opened(t.kind) - before[t.kind], 1u) << t.keyword;
    }
}

}  // namespace
}  // namespace qelv::dns

namespace qelv::dns {
namespace {

TEST(SecureRun, WithoutATrustAnchorNoValidatingResolverCanBeBuilt) {
  QELV_REQUIRE_SECURE_SERVERS();
  const testing::RootKeySwap no_key(testing::RootKeySwap::To::NoKey);
  testing::RunSpec spec{{"127.0.0.1"}, {"udp", "doq"}, {}, 10};
  spec.validate = true;
  spec.probe = true;
  const testing::Finished f = testing::drain(testing::start(spec));
  EXPECT_EQ(f.total, 2u * 11u);
  EXPECT_EQ(f.done, f.total);
  ASSERT_EQ(f.records.size(), 2u);
  for (const DnsQueryResult& fail : f.records) {
    EXPECT_STREQ(fail.status, "CONNECT_FAIL");
    EXPECT_STREQ(fail.query_name, "");
    EXPECT_STREQ(fail.record_type, "");
    EXPECT_EQ(fail.popular, 0);
    EXPECT_EQ(fail.dnssec, -1);
    EXPECT_EQ(fail.latency_us, 0u);
  }
  EXPECT_STREQ(f.records[0].protocol, "udp");
  EXPECT_STREQ(f.records[1].protocol, "doq");
  // The reverse lookup does not validate, so it still runs.
  ASSERT_EQ(f.reverse.size(), 1u);
  EXPECT_STREQ(f.reverse[0].ptr_name, "resolver.alpha.test");
}

}  // namespace
}  // namespace qelv::dns
