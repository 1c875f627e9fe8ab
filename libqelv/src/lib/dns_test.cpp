// The DNS run exports as a caller sees them, through dlopen, against the scripted fake
// server inside the test's own network namespace.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "dns/tests/fake_dns_server.h"
#include "dns/tests/private_network.h"
#include "lib/exports_testing.h"
#include "qelv.h"

namespace {

// The pointer types are taken from the declarations in qelv.h, so a signature changed there
// changes here too.
struct Exports {
  decltype(&n1) start;
  decltype(&n2) next;
  decltype(&n3) reverse;
  decltype(&n4) progress;
  decltype(&n5) running;
  decltype(&n6) stop;
  decltype(&n7) free_record;
};

Exports load() {
  return {QELV_TEST_EXPORT(n1), QELV_TEST_EXPORT(n2), QELV_TEST_EXPORT(n3), QELV_TEST_EXPORT(n4),
          QELV_TEST_EXPORT(n5), QELV_TEST_EXPORT(n6), QELV_TEST_EXPORT(n7)};
}

TEST(DnsExports, NullArgumentsGiveTheFailureValues) {
  const Exports x = load();
  ASSERT_NE(x.start, nullptr);
  uint32_t total = 0, done = 0;
  DnsServerReverseDns names[1];
  EXPECT_EQ(x.start(nullptr), nullptr);
  EXPECT_EQ(x.next(nullptr), nullptr);
  EXPECT_EQ(x.reverse(nullptr, names, 1), 0u);
  EXPECT_FALSE(x.progress(nullptr, &total, &done));
  EXPECT_FALSE(x.running(nullptr));
  // These two return nothing; the test is that the calls come back at all.
  x.stop(nullptr);
  x.free_record(nullptr);
}

TEST(DnsExports, ARunFromStartToStopThroughTheCInterface) {
  QELV_REQUIRE_PRIVATE_NETWORK();
  qelv::dns::testing::FakeDnsServer server("127.0.0.2");
  const Exports x = load();
  ASSERT_NE(x.start, nullptr);

  // The two protocol names differ in case on purpose of the later check that records carry them as
  // they were given.
  std::vector<std::string> texts = {"127.0.0.2", "UDP", "x.fake.test", "tcp"};
  const char* servers[] = {texts[0].c_str()};
  const char* protocols[] = {texts[1].c_str(), texts[3].c_str()};
  const char* domains[] = {texts[2].c_str()};
  auto* config = new DnsBenchConfig;
  // Fields that are not set below are zero.
  std::memset(config, 0, sizeof *config);
  config->servers = servers;
  config->server_count = 1;
  config->protocols = protocols;
  config->protocol_count = 2;
  config->queries_per_server = 5;  // becomes 10
  config->timeout_ms = 500;
  config->domains = domains;
  config->domain_count = 1;
  DnsBenchHandle* handle = x.start(config);
  ASSERT_NE(handle, nullptr);
  // The library copied what it needs.
  delete config;
  // The strings behind the config's pointers are replaced too, so a run that had kept those
  // pointers could not count on finding the old names.
  texts.assign(4, std::string(64, '#'));

  std::vector<DnsQueryResult> records;
  // A run that never ends leaves the loop after 20 seconds and then fails on the counts, instead
  // of hanging the test.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (bool running = true; running && std::chrono::steady_clock::now() < deadline;) {
    // The state is read before the queue is drained. The other way round, a record arriving
    // between an empty drain and a false answer would be missed.
    running = x.running(handle);
    while (DnsQueryResult* r = x.next(handle)) {
      // Copied before it is freed, as the record must not be touched afterwards.
      records.push_back(*r);
      x.free_record(r);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  uint32_t total = 0, done = 0;
  ASSERT_TRUE(x.progress(handle, &total, &done));
  // One server, two protocols and 10 queries each make 20.
  EXPECT_EQ(total, 20u);
  EXPECT_EQ(done, 20u);
  ASSERT_EQ(records.size(), 20u);
  for (std::size_t t = 0; t < 2; ++t) {
    // Records are expected grouped by protocol in the order listed: 0 to 9 for UDP, 10 to 19 for
    // tcp.
    const DnsQueryResult* r = &records[10 * t];
    // In each group the first five queries ask for names that do not exist; the configured domain
    // starts at index 5.
    for (std::size_t i = 0; i < 5; ++i) {
      EXPECT_STREQ(r[i].status, "NXDOMAIN");
      EXPECT_EQ(r[i].popular, 0);
    }
    EXPECT_STREQ(r[5].query_name, "x.fake.test");
    EXPECT_STREQ(r[5].record_type, "A");
    EXPECT_STREQ(r[5].status, "NOERROR");
    EXPECT_STREQ(r[5].answers, R"(["192.0.2.1"])");
    EXPECT_STREQ(r[6].status, "NORECORD");
    for (std::size_t i = 0; i < 10; ++i) EXPECT_STREQ(r[i].protocol, t == 0 ? "UDP" : "tcp");
  }
  for (const DnsQueryResult& r : records) {
    EXPECT_EQ(r.responded, 1);
    EXPECT_EQ(r.dnssec, -1);
  }
  DnsServerReverseDns names[2];
  // There is room for two entries, but only one server was configured.
  EXPECT_EQ(x.reverse(handle, names, 2), 1u);
  EXPECT_EQ(names[0].server_index, 0u);
  EXPECT_FALSE(x.running(handle));
  x.stop(handle);
}

}  // namespace
