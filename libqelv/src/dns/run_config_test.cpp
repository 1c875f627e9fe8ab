/*
 * Checks which configurations parse_run_config refuses and how it defaults, clamps and copies the
 * rest. Apart from the null configuration, the cases start from a builder that holds one valid
 * server and one valid transport, and change just the fields under test. A refusal shows as an
 * empty optional.
 */
#include "dns/run_config.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace qelv::dns {
namespace {

struct ConfigBuilder {
  std::vector<const char*> servers{"127.0.0.1"};
  std::vector<const char*> protocols{"udp"};
  std::vector<const char*> domains;
  bool domains_null = true;
  DnsBenchConfig config;

  // Points config at the vectors' own storage, so it has to be called again after a vector
  // changes, and the builder must outlive the use of any copy. Zeroing first leaves the run
  // options at 0, which the parser reads as default or off.
  const DnsBenchConfig* get() {
    std::memset(&config, 0, sizeof config);
    config.servers = servers.data();
    config.server_count = servers.size();
    config.protocols = protocols.data();
    config.protocol_count = protocols.size();
    if (!domains_null) {
      config.domains = domains.data();
      config.domain_count = domains.size();
    }
    return &config;
  }
};

TEST(RunConfig, RefusesMissingArraysBadAddressesAndUnknownTransports) {
  EXPECT_FALSE(parse_run_config(nullptr));
  {
    ConfigBuilder b;
    DnsBenchConfig c = *b.get();
    c.servers = nullptr;
    EXPECT_FALSE(parse_run_config(&c));
    // A fresh copy undoes the previous change, so each refusal has a single cause.
    c = *b.get();
    c.server_count = 0;
    EXPECT_FALSE(parse_run_config(&c));
    c = *b.get();
    c.protocols = nullptr;
    EXPECT_FALSE(parse_run_config(&c));
    c = *b.get();
    c.protocol_count = 0;
    EXPECT_FALSE(parse_run_config(&c));
  }
  for (const char* server : {"[::1]", "127.0.0.1:53", "fe80::1%lo", " 127.0.0.1", "127.0.0.1 ",
                             "localhost", "", "127.1", "\xFF", "01.2.3.4"}) {
    ConfigBuilder b;
    // The bad address follows a good one, so checking only the first entry would not pass.
    b.servers = {"::1", server};
    EXPECT_FALSE(parse_run_config(b.get())) << server;
  }
  {
    ConfigBuilder b;
    b.servers = {nullptr};
    EXPECT_FALSE(parse_run_config(b.get()));
  }
  for (const char* keyword : {"udp ", "dns", "", "u", "udp\xFF", "quic"}) {
    ConfigBuilder b;
    b.protocols = {"tcp", keyword};
    EXPECT_FALSE(parse_run_config(b.get())) << keyword;
  }
  ConfigBuilder b;
  b.protocols = {nullptr};
  EXPECT_FALSE(parse_run_config(b.get()));
}

TEST(RunConfig, KeepsKeywordsAsGivenInOrderWithDuplicates) {
  ConfigBuilder b;
  b.servers = {"::1", "192.0.2.1", "2001:DB8::1"};
  // UDP and udp name the same transport but stay two entries, each with its own spelling.
  b.protocols = {"UDP", "tcp", "DoT", "doh", "doq", "udp"};
  const auto run = parse_run_config(b.get());
  ASSERT_TRUE(run);
  ASSERT_EQ(run->servers.size(), 3u);
  EXPECT_EQ(run->servers[0].to_string(), "::1");
  ASSERT_EQ(run->transports.size(), 6u);
  EXPECT_EQ(run->transports[0].keyword, "UDP");
  EXPECT_EQ(run->transports[0].kind, TransportKind::Udp);
  EXPECT_EQ(run->transports[2].port, 853);
  EXPECT_EQ(run->transports[3].port, 443);
  EXPECT_EQ(run->transports[4].kind, TransportKind::Quic);
  EXPECT_EQ(run->transports[5].port, 53);
}

TEST(RunConfig, AppliesDefaultsAndClamps) {
  struct Case {
    uint32_t given, queries;
  };
  // 0 takes the default, 1 and 5 rise to 10, the values from 10 to 1000 stay, and larger ones fall
  // to 1000.
  for (const Case& c : {Case{0, 100}, Case{1, 10}, Case{5, 10}, Case{10, 10}, Case{11, 11},
                        Case{1000, 1000}, Case{1001, 1000}, Case{UINT32_MAX, 1000}}) {
    ConfigBuilder b;
    DnsBenchConfig config = *b.get();
    config.queries_per_server = c.given;
    EXPECT_EQ(parse_run_config(&config)->queries, c.queries) << c.given;
  }
  ConfigBuilder b;
  DnsBenchConfig config = *b.get();
  auto run = parse_run_config(&config);
  EXPECT_EQ(run->timeout, std::chrono::milliseconds(5000));
  EXPECT_EQ(run->pause, std::chrono::milliseconds(0));
  EXPECT_FALSE(run->validate);
  EXPECT_FALSE(run->probe);
  config.timeout_ms = 250;
  config.pause_ms = 7;
  // Values other than 1 show that the flags are read as zero or nonzero.
  config.dnssec_validate = 0x80;
  config.nxdomain_probe = 2;
  // Filled reserved bytes must not get the configuration refused.
  std::memset(config.reserved, 0xAB, sizeof config.reserved);
  run = parse_run_config(&config);
  EXPECT_EQ(run->timeout, std::chrono::milliseconds(250));
  EXPECT_EQ(run->pause, std::chrono::milliseconds(7));
  EXPECT_TRUE(run->validate);
  EXPECT_TRUE(run->probe);
}

TEST(RunConfig, SkipsNullAndNonUtf8DomainsAndKeepsTheRestByteForByte) {
  ConfigBuilder b;
  b.domains_null = false;
  // The entry ending in \xC3 stops inside a two-byte sequence and is dropped. The last literal is
  // split because a hex escape takes all hex digits that follow, and the c of cher is one.
  b.domains = {nullptr, " Example.COM.", "bad\xC3",
               "b\xC3\xBC"
               "cher.de"};
  EXPECT_EQ(parse_run_config(b.get())->domains, (std::vector<std::string>{" Example.COM.",
                                                                          "b\xC3\xBC"
                                                                          "cher.de"}));
  b.domains = {nullptr, nullptr};
  EXPECT_TRUE(parse_run_config(b.get())->domains.empty());
  // A count of 0 means none, whatever the pointer.
  DnsBenchConfig config = *b.get();
  config.domain_count = 0;
  EXPECT_TRUE(parse_run_config(&config)->domains.empty());
}

}  // namespace
}  // namespace qelv::dns
