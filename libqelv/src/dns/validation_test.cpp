// DNSSEC validation against the test bind9's signed fake root, directly and through two
// proxies that cannot be trusted, over UDP and DoT, each verdict beside the one delv (an
// independent validator with the same trust anchor, over UDP) gives.
#include <gtest/gtest.h>

#include <array>
#include <asio/io_context.hpp>
#include <asio/redirect_error.hpp>
#include <asio/use_awaitable.hpp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dns/query.h"
#include "dns/query_names.h"
#include "dns/resolver_base.h"
#include "dns/tests/query_runner.h"
#include "dns/tests/run_driver.h"
#include "dns/tests/secure_servers.h"

namespace qelv::dns {
namespace {

using namespace std::chrono_literals;
using testing::Planned;
using testing::TransportCase;
constexpr auto kTimeout = 1500ms;

// Who answers: bind9 itself, the proxy that strips signed.test's signatures, the one that
// answers every A question with www.signed.test's signed records, or the one that drops
// the authority section (the proofs of denials and of wildcard answers) and puts a forged
// signature before the real ones of aliases (another signer) and wildcard answers (labels
// that claim no wildcard).
enum class Via { Server, Stripping, Swapping, Dropping };

struct Transport {
  const char* keyword;
  TransportKind kind;
  std::array<uint16_t, 4> ports;  // by Via
};
const Transport kTransports[] = {{"udp", TransportKind::Udp, {53, 5300, 5310, 5320}},
                                 {"dot", TransportKind::Tls, {853, 5301, 5311, 5321}}};

void PrintTo(const Transport& t, std::ostream* os) { *os << t.keyword; }

TransportCase through(const Transport& t, Via via) {
  return {t.keyword, t.kind, t.ports[static_cast<int>(via)]};
}

struct Case {
  const char* name;
  const char* type;
  Via via;
  const char* verdict;  // status and dnssec
  const char* answers;
};

// clang-format off
const Case kCases[] = {
    {"www.signed.test", "A", Via::Server, "NOERROR 1", R"(["192.0.2.53"])"},
    {"www.signed.test", "AAAA", Via::Server, "NORECORD 1", ""},
    {"tampered.signed.test", "A", Via::Server, "SERVFAIL 0", ""},
    {"nxdomain-probe.velmora.invalid", "A", Via::Server, "NXDOMAIN 1", ""},
    // Delegated by the root without DS records: proven insecure, so accepted.
    {"alpha.test", "A", Via::Server, "NOERROR 1", R"(["192.0.2.1"])"},
    {"missing.alpha.test", "A", Via::Server, "NXDOMAIN 1", ""},
    // Its only DS record has a digest type nobody can check: insecure as well.
    {"beta.test", "A", Via::Server, "NOERROR 1", R"(["192.0.2.2"])"},
    // Alias chains, each set checked in its own zone; bind9 answers the first zone's part
    // only, the rest is asked for.
    {"alias.signed.test", "A", Via::Server, "NOERROR 1", R"(["www.signed.test.","192.0.2.53"])"},
    {"alias.signed.test", "AAAA", Via::Server, "NORECORD 1", ""},
    {"dangling.signed.test", "A", Via::Server, "NXDOMAIN 1", ""},
    {"cross.signed.test", "A", Via::Server, "NOERROR 1", R"(["www.nsec3.test.","192.0.2.80"])"},
    {"tounsigned.signed.test", "A", Via::Server, "NOERROR 1",
     R"(["mail.alpha.test.","192.0.2.25"])"},
    // Through a DNAME: the CNAME synthesised from it carries no signature of its own.
    {"www.dn.signed.test", "A", Via::Server, "NOERROR 1", R"(["www.nsec3.test.","192.0.2.80"])"},
    // The empty non-terminal above a wildcard, a wildcard answer and a wildcard no-data.
    {"wild.signed.test", "A", Via::Server, "NORECORD 1", ""},
    {"host.wild.signed.test", "A", Via::Server, "NOERROR 1", R"(["192.0.2.54"])"},
    {"host.wild.signed.test", "AAAA", Via::Server, "NORECORD 1", ""},
    // NSEC3 with opt-out, and the unsigned zone below its opt-out delegation.
    {"nx.nsec3.test", "A", Via::Server, "NXDOMAIN 1", ""},
    {"www.nsec3.test", "AAAA", Via::Server, "NORECORD 1", ""},
    {"host.optout.nsec3.test", "A", Via::Server, "NOERROR 1", R"(["192.0.2.81"])"},
    // A zone with a DS record whose signatures are stripped fails, answer or NXDOMAIN;
    // an unsigned zone through the same proxy still stands.
    {"www.signed.test", "A", Via::Stripping, "SERVFAIL 0", ""},
    {"nx.signed.test", "A", Via::Stripping, "SERVFAIL 0", ""},
    {"alpha.test", "A", Via::Stripping, "NOERROR 1", R"(["192.0.2.1"])"},
    // Another name's signed records are no answer, within the zone or across zones.
    {"nx.signed.test", "A", Via::Swapping, "SERVFAIL 0", ""},
    {"nx.nsec3.test", "A", Via::Swapping, "SERVFAIL 0", ""},
    // Without its proof a wildcard answer or a denial does not stand, whatever a forged
    // signature before the real one claims; a plain answer and an alias do.
    {"host.wild.signed.test", "A", Via::Dropping, "SERVFAIL 0", ""},
    {"www.signed.test", "AAAA", Via::Dropping, "SERVFAIL 0", ""},
    {"nx.nsec3.test", "A", Via::Dropping, "SERVFAIL 0", ""},
    {"www.signed.test", "A", Via::Dropping, "NOERROR 1", R"(["192.0.2.53"])"},
    {"alias.signed.test", "A", Via::Dropping, "NOERROR 1", R"(["www.signed.test.","192.0.2.53"])"},
};
// clang-format on

std::string verdict_of(const DnsQueryResult& r) {
  return std::string(r.status) + " " + std::to_string(r.dnssec);
}

// delv's verdict in the same words, from its comments: validated or unsigned data is
// accepted, an answer it could not validate is a failure.
std::string delv_verdict(const Case& c, uint16_t port) {
  const std::string command = "delv @127.0.0.1 -p " + std::to_string(port) + " -a " +
                              testing::independent_trust_anchor() + " +root=. " + c.name + " " +
                              c.type + " 2>&1";
  std::unique_ptr<FILE, int (*)(FILE*)> out(popen(command.c_str(), "r"), pclose);
  if (!out) return "delv did not run";
  std::string text;
  std::array<char, 512> chunk;
  while (std::fgets(chunk.data(), chunk.size(), out.get()) != nullptr) text += chunk.data();
  const bool accepted = text.find("fully validated") != std::string::npos ||
                        text.find("unsigned answer") != std::string::npos;
  if (!accepted) return "SERVFAIL 0";
  if (text.find(";-$NXDOMAIN") != std::string::npos) return "NXDOMAIN 1";
  if (text.find(";-$NXRRSET") != std::string::npos) return "NORECORD 1";
  return "NOERROR 1";
}

class Validation : public ::testing::TestWithParam<Transport> {
 protected:
  void SetUp() override { QELV_REQUIRE_SECURE_SERVERS(); }
};

TEST_P(Validation, EachCaseGetsTheValidatorsVerdict) {
  const Transport& t = GetParam();
  for (Via via : {Via::Server, Via::Stripping, Via::Swapping, Via::Dropping}) {
    std::vector<Planned> planned;
    std::vector<const Case*> cases;
    for (const Case& c : kCases)
      if (c.via == via) {
        planned.push_back({c.name, c.type});
        cases.push_back(&c);
      }
    // One resolver for all, so later lookups use the keys the first ones fetched, and
    // a fresh resolver for each, so each one walks its chain from the root.
    const auto shared = run_queries(through(t, via), "127.0.0.1", planned, true, kTimeout);
    ASSERT_EQ(shared.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
      const Case& c = *cases[i];
      const auto alone = run_queries(through(t, via), "127.0.0.1", {planned[i]}, true, kTimeout);
      ASSERT_EQ(alone.size(), 1u);
      const std::string what =
          std::string(c.name) + " " + c.type + " via port " + std::to_string(through(t, via).port);
      for (const DnsQueryResult* r : {&shared[i], &alone[0]}) {
        EXPECT_EQ(verdict_of(*r), c.verdict) << what;
        EXPECT_STREQ(r->answers, c.answers) << what;
        EXPECT_EQ(r->responded, std::strcmp(c.verdict, "NOERROR 1") == 0 ||
                                    std::strcmp(c.verdict, "NORECORD 1") == 0)
            << what;
      }
      // delv speaks plain DNS only; its verdict over UDP stands for both.
      if (t.kind == TransportKind::Udp) {
        EXPECT_EQ(delv_verdict(c, through(t, via).port), c.verdict) << what << " (delv)";
      }
    }
  }
}

TEST_P(Validation, ACacheMissNameIsAProvenNxdomain) {
  const std::string miss = random_subdomain(0) + "." + std::string(cache_miss_domain);
  const auto records = run_queries(through(GetParam(), Via::Server), "127.0.0.1",
                                   {{miss, "A", false}}, true, kTimeout);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(verdict_of(records[0]), "NXDOMAIN 1");
  EXPECT_EQ(records[0].responded, 1);
}

TEST_P(Validation, WithoutValidationTheAnswerIsStillTheQuestionsOwn) {
  const auto records =
      run_queries(through(GetParam(), Via::Swapping), "127.0.0.1",
                  {{"nx.signed.test", "A"}, {"www.signed.test", "A"}}, false, kTimeout);
  ASSERT_EQ(records.size(), 2u);
  // www.signed.test's address is not nx.signed.test's.
  EXPECT_EQ(verdict_of(records[0]), "NORECORD -1");
  EXPECT_STREQ(records[0].answers, "");
  EXPECT_EQ(verdict_of(records[1]), "NOERROR -1");
  EXPECT_STREQ(records[1].answers, R"(["192.0.2.53"])");
}

TEST_P(Validation, UnderTheRealRootKeyTheFakeChainFails) {
  const testing::RootKeySwap real_key(testing::RootKeySwap::To::RealKey);
  for (const char* name : {"www.signed.test", "alpha.test"}) {
    const auto records =
        run_queries(through(GetParam(), Via::Server), "127.0.0.1", {{name, "A"}}, true, kTimeout);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(verdict_of(records[0]), "SERVFAIL 0") << name;
  }
}

TEST_P(Validation, ValidAliasesDoNotEndAValidatedRunsPopularPhase) {
  testing::RunSpec spec{
      {"127.0.0.1"},
      {GetParam().keyword},
      {"alias.signed.test", "cross.signed.test", "tounsigned.signed.test", "host.wild.signed.test"},
      40,
      0,
      1500};
  spec.validate = true;
  const testing::Finished f = testing::drain(testing::start(spec));
  std::size_t popular = 0;
  for (const DnsQueryResult& r : f.records) {
    if (!r.popular) continue;
    ++popular;
    EXPECT_EQ(r.responded, 1) << r.query_name << " " << r.record_type << " " << r.status;
    EXPECT_EQ(r.dnssec, 1) << r.query_name << " " << r.record_type << " " << r.status;
  }
  // Four names with five types each, none cut short.
  EXPECT_EQ(popular, 20u);
}

// A validating resolver over plain UDP that counts the messages it exchanges.
class CountingResolver final : public ResolverBase {
 public:
  using ResolverBase::ResolverBase;
  int exchanges = 0;

 protected:
  asio::awaitable<Exchange> exchange(const Question& question, bool dnssec_ok,
                                     Deadline deadline) override {
    ++exchanges;
    asio::ip::udp::socket socket(co_await asio::this_coro::executor, server().protocol());
    Watchdog<asio::ip::udp::socket> watchdog(socket, deadline);
    const uint16_t id = next_id();
    const std::vector<uint8_t> query = question.to_wire(id, dnssec_ok);
    auto reply = std::make_unique<std::array<uint8_t, 65535>>();
    asio::error_code ec;
    co_await socket.async_send_to(asio::buffer(query), server(),
                                  asio::redirect_error(asio::use_awaitable, ec));
    while (!ec) {
      const std::size_t n = co_await socket.async_receive(
          asio::buffer(*reply), asio::redirect_error(asio::use_awaitable, ec));
      if (ec) break;
      if (auto outcome = question.read_reply(reply->data(), n, id))
        co_return Exchange{{}, {reply->begin(), reply->begin() + n}, std::move(*outcome)};
    }
    co_return Exchange{io_error(watchdog.reported(ec)), {}, {}};
  }
};

TEST(KeyCache, OnlyTheFirstLookupInAZoneFetchesItsChain) {
  QELV_REQUIRE_SECURE_SERVERS();
  std::string why;
  auto anchor = TrustAnchor::load(kRootTrustAnchorPath, &why);
  ASSERT_TRUE(anchor) << why;
  ResolverSettings settings{
      asio::ip::make_address("127.0.0.1"), TransportKind::Udp, 53, "", kTimeout, true};
  CountingResolver resolver(settings);
  resolver.set_trust_anchor(anchor);
  struct Step {
    const char* name;
    int exchanges;  // the question, and what the chain still needs
  };
  const Step steps[] = {
      // DNSKEY ., DS test (no cut), DS and DNSKEY signed.test.
      {"www.signed.test.", 5},
      {"alias.signed.test.", 1},
      // DS and DNSKEY nsec3.test; a proven NXDOMAIN.
      {"nx.nsec3.test.", 3},
      // DS alpha.test: denied by the root, so insecure.
      {"alpha.test.", 2},
      {"mail.alpha.test.", 1},
      {"host.wild.signed.test.", 1},
  };
  asio::io_context io(1);
  spawn_guarded(
      io,
      [&]() -> asio::awaitable<void> {
        for (const Step& step : steps) {
          const int before = resolver.exchanges;
          const LookupResult r = co_await resolver.lookup(step.name, 1);
          EXPECT_TRUE(r.validated || (r.error && r.error->proven)) << step.name;
          EXPECT_EQ(resolver.exchanges - before, step.exchanges) << step.name;
        }
      },
      [&](std::exception_ptr) { io.stop(); });
  io.run();
}

TEST(KeyCache, IsBoundedAndKeepsEntriesForTheirTtl) {
  KeyCache cache(2);
  const auto now = KeyCache::Clock::now();
  cache.put("a.", {KeyCache::State::NotACut, nullptr}, 300, now);
  cache.put("b.", {KeyCache::State::Insecure, nullptr}, 60, now);
  cache.put("c.", {KeyCache::State::NotACut, nullptr}, 600, now);
  EXPECT_EQ(cache.size(), 2u);
  EXPECT_FALSE(cache.find("b.", now));  // nearest its expiry: made room
  ASSERT_TRUE(cache.find("a.", now + std::chrono::seconds(299)));
  EXPECT_FALSE(cache.find("a.", now + std::chrono::seconds(300)));
  EXPECT_TRUE(cache.find("c.", now + std::chrono::seconds(300)));
}

INSTANTIATE_TEST_SUITE_P(Transports, Validation, ::testing::ValuesIn(kTransports),
                         [](const auto& info) { return std::string(info.param.keyword); });

}  // namespace
}  // namespace qelv::dns
