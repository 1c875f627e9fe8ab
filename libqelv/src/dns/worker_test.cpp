// Whole runs against real servers on loopback, inside the test's own network namespace,
// seen through the run's start, hand-out, progress and stop functions.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "dns/bench_run.h"
#include "dns/query_names.h"
#include "dns/tests/bind9_server.h"
#include "dns/tests/fake_dns_server.h"
#include "dns/tests/private_network.h"
#include "dns/tests/run_driver.h"

namespace qelv::dns {
namespace {

using testing::drain;
using testing::Finished;
using testing::RunSpec;
using testing::start;

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class Runs : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!testing::enter_private_network(nullptr)) return;
    fake_ = new testing::FakeDnsServer("127.0.0.2");
    bind9_ = new testing::Bind9Server();
  }
  static void TearDownTestSuite() {
    delete fake_;
    delete bind9_;
  }
  void SetUp() override { QELV_REQUIRE_PRIVATE_NETWORK(); }
  static inline testing::FakeDnsServer* fake_ = nullptr;
  static inline testing::Bind9Server* bind9_ = nullptr;
};

TEST_F(Runs, UdpAndTcpAgainstBind9DeliverEveryRecordFromStartToFinish) {
  RunSpec spec{{"127.0.0.1", "::1"}, {"udp", "TCP"}, {"alpha.test", "beta.test"}, 20};
  spec.probe = true;
  DnsBenchHandle* handle = start(spec);
  ASSERT_NE(handle, nullptr);
  const Finished f = drain(handle);

  // 10 cache-miss names, the probe and 10 popular queries per server and transport.
  EXPECT_EQ(f.total, 2u * 2u * 21u);
  EXPECT_EQ(f.done, f.total);
  ASSERT_EQ(f.records.size(), f.total);
  std::map<std::string, int> per_status;
  std::map<std::pair<uint32_t, std::string>, int> per_server_protocol;
  for (const DnsQueryResult& r : f.records) {
    ++per_status[r.status];
    ++per_server_protocol[{r.server_index, r.protocol}];
    const std::string name = r.query_name;
    const std::string type = r.record_type;
    EXPECT_EQ(r.dnssec, -1);
    EXPECT_EQ(r.timed_out, 0);
    EXPECT_GT(r.latency_us, 0u);
    EXPECT_LT(r.latency_us, 300'000u);
    if (!r.popular) {
      EXPECT_EQ(name.size(), 17 + cache_miss_domain.size()) << name;
      EXPECT_STREQ(r.status, "NXDOMAIN");
      EXPECT_EQ(r.responded, 1);
    } else if (name == probe_name) {
      EXPECT_STREQ(r.status, "NXDOMAIN");
      EXPECT_EQ(r.responded, 0);
    } else if (name == "beta.test" && type == "AAAA") {
      EXPECT_STREQ(r.status, "NORECORD");
      EXPECT_EQ(r.responded, 1);
    } else {
      EXPECT_STREQ(r.status, "NOERROR") << name << " " << type;
      EXPECT_EQ(r.responded, 1);
      if (name == "alpha.test" && type == "MX") {
        EXPECT_STREQ(r.answers, R"(["10 mail.alpha.test."])");
      }
      if (name == "beta.test" && type == "A") {
        EXPECT_STREQ(r.answers, R"(["192.0.2.2"])");
      }
    }
  }
  EXPECT_EQ(per_status["NXDOMAIN"], 4 * 11);
  EXPECT_EQ(per_status["NORECORD"], 4);
  EXPECT_EQ(per_status["NOERROR"], 4 * 9);
  for (uint32_t server : {0u, 1u})
    for (const char* protocol : {"udp", "TCP"})
      EXPECT_EQ((per_server_protocol[{server, protocol}]), 21) << server << protocol;

  // The same random names for each transport of one worker, others for the other worker.
  std::map<uint32_t, std::vector<std::string>> misses;
  for (const DnsQueryResult& r : f.records)
    if (!r.popular) misses[r.server_index].push_back(r.query_name);
  EXPECT_TRUE(std::equal(misses[0].begin(), misses[0].begin() + 10, misses[0].begin() + 10));
  EXPECT_NE(misses[0][0], misses[1][0]);

  ASSERT_EQ(f.reverse.size(), 2u);
  std::map<uint32_t, std::string> reverse;
  for (const auto& r : f.reverse) reverse[r.server_index] = r.ptr_name;
  EXPECT_EQ(reverse[0], "resolver.alpha.test");
  EXPECT_EQ(reverse[1], "resolver6.alpha.test");
}

TEST_F(Runs, AResolverThatNeverAnswersEndsEachPhaseAfterThreeQueries) {
  // Nothing listens on 127.0.0.3: every query fails at once, over every transport.
  RunSpec spec{{"127.0.0.3"}, {"udp", "tcp", "dot", "doh", "doq"}, {}, 1000};
  spec.probe = true;
  const Finished f = drain(start(spec));
  EXPECT_EQ(f.total, 5u * 1001u);
  EXPECT_EQ(f.done, f.total);
  // Per transport: three cache-miss queries, then the probe (not counted) and three more.
  ASSERT_EQ(f.records.size(), 5u * 7u);
  EXPECT_STREQ(f.records[3].query_name, std::string(probe_name).c_str());
  for (const DnsQueryResult& r : f.records) {
    EXPECT_EQ(r.responded, 0);
    // The connection is refused, not timed out, whatever carries the query.
    EXPECT_STREQ(r.status, "Connection refu") << r.protocol;
    EXPECT_EQ(r.timed_out, 0);
  }
  ASSERT_EQ(f.reverse.size(), 1u);
  EXPECT_STREQ(f.reverse[0].ptr_name, "");
}

TEST_F(Runs, QueryCountsAreDefaultedAndClampedAsTotalShows) {
  struct Case {
    uint32_t given, per_transport;
  };
  for (const Case& c : {Case{0, 100}, Case{5, 10}, Case{1001, 1000}, Case{37, 37}}) {
    RunSpec spec{{"127.0.0.3"}, {"udp"}, {}, c.given};
    const Finished f = drain(start(spec));
    EXPECT_EQ(f.total, c.per_transport) << c.given;
    EXPECT_EQ(f.done, f.total);
  }
  RunSpec refused{{"127.0.0.1:53"}, {"udp"}, {}};
  EXPECT_EQ(start(refused), nullptr);
  refused = {{"127.0.0.1"}, {"udp "}, {}};
  EXPECT_EQ(start(refused), nullptr);
}

TEST_F(Runs, TheBuiltInListWithTheProbeAgainstAServerThatRefusesIt) {
  // bind9 refuses the popular names (it serves none of them) but answers the probe and the
  // cache-miss names with NXDOMAIN; the probe does not count towards the early end.
  RunSpec spec{{"127.0.0.1"}, {"udp"}, {}, 10};
  spec.probe = true;
  const Finished f = drain(start(spec));
  EXPECT_EQ(f.total, 11u);
  EXPECT_EQ(f.done, 11u);
  ASSERT_EQ(f.records.size(), 5u + 1u + 3u);
  EXPECT_STREQ(f.records[5].status, "NXDOMAIN");
  EXPECT_EQ(f.records[5].popular, 1);
  for (std::size_t i = 6; i < 9; ++i) {
    EXPECT_STREQ(f.records[i].status, "REFUSED");
    EXPECT_EQ(f.records[i].query_name, popular_queries()[i - 6].name);
    EXPECT_EQ(f.records[i].record_type, popular_queries()[i - 6].record_type);
  }
}

TEST_F(Runs, StopWakesAWorkerFromALongPauseAtOnce) {
  RunSpec spec{{"127.0.0.1", "::1"}, {"udp"}, {"alpha.test"}, 100};
  spec.pause_ms = 60'000;
  DnsBenchHandle* handle = start(spec);
  ASSERT_NE(handle, nullptr);
  for (uint32_t total = 0, done = 0; done < 2;) {
    dns_bench_progress(handle, &total, &done);
    std::this_thread::sleep_for(1ms);
  }
  const auto begin = Clock::now();
  dns_bench_stop(handle);
  EXPECT_LT(Clock::now() - begin, 500ms);
}

TEST_F(Runs, StopWaitsForAQueryInFlightToEndByItsTimeout) {
  // The popular phase asks the fake server a name it never answers.
  RunSpec spec{{"127.0.0.2"}, {"tcp"}, {"silent.fake.test"}, 10};
  spec.timeout_ms = 400;
  DnsBenchHandle* handle = start(spec);
  ASSERT_NE(handle, nullptr);
  for (uint32_t total = 0, done = 0; done < 5;) {
    dns_bench_progress(handle, &total, &done);
    std::this_thread::sleep_for(1ms);
  }
  std::this_thread::sleep_for(50ms);  // the first silent query is in flight
  const auto begin = Clock::now();
  EXPECT_TRUE(dns_bench_is_running(handle));
  dns_bench_stop(handle);
  const auto waited = Clock::now() - begin;
  EXPECT_GT(waited, 200ms);
  EXPECT_LT(waited, 1400ms);
}

TEST_F(Runs, StoppingRightAfterTheStartEndsEveryWorkerPromptly) {
  // Stop lands anywhere: before a worker subscribed, during its reverse lookup, in a pause.
  for (int round = 0; round < 5; ++round) {
    RunSpec spec{{"127.0.0.1", "::1", "127.0.0.1", "::1"}, {"udp", "tcp"}, {"alpha.test"}, 50};
    spec.pause_ms = 20;
    DnsBenchHandle* handle = start(spec);
    ASSERT_NE(handle, nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(round));
    const auto begin = Clock::now();
    dns_bench_stop(handle);
    EXPECT_LT(Clock::now() - begin, 500ms) << round;
  }
}

}  // namespace
}  // namespace qelv::dns
