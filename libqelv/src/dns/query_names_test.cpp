#include "dns/query_names.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <thread>

namespace qelv::dns {
namespace {

TEST(PopularQueries, AreDomainMajorWithoutAaaaForThreeDomains) {
  const auto& table = popular_queries();
  ASSERT_EQ(table.size(), 72u);
  std::map<std::string, int> per_type;
  for (const auto& q : table) ++per_type[q.record_type];
  EXPECT_EQ(per_type, (std::map<std::string, int>{
                          {"A", 15}, {"AAAA", 12}, {"MX", 15}, {"NS", 15}, {"SOA", 15}}));
  EXPECT_EQ(table[0], (PlannedQuery{std::string(popular_domains[0]), "A"}));
  EXPECT_EQ(table[4], (PlannedQuery{std::string(popular_domains[0]), "SOA"}));
  // The 4th domain starts at entry 15 and goes A, MX, NS, SOA.
  EXPECT_EQ(table[15], (PlannedQuery{std::string(popular_domains[3]), "A"}));
  EXPECT_EQ(table[16], (PlannedQuery{std::string(popular_domains[3]), "MX"}));
  for (std::size_t position : {4u, 6u, 12u})
    for (const auto& q : table)
      EXPECT_FALSE(q.name == popular_domains[position - 1] && q.record_type == "AAAA") << q.name;
}

TEST(PopularQueries, ListTakesTheLimitAndPutsTheProbeFirst) {
  const std::vector<std::string> custom = {"d1", "d2"};
  EXPECT_TRUE(build_popular_query_list(false, custom, 0, false).empty());
  EXPECT_EQ(build_popular_query_list(false, custom, 0, true),
            (std::vector<PlannedQuery>{{std::string(probe_name), "A"}}));
  EXPECT_EQ(build_popular_query_list(false, custom, 7, false),
            (std::vector<PlannedQuery>{{"d1", "A"},
                                       {"d1", "AAAA"},
                                       {"d1", "MX"},
                                       {"d1", "NS"},
                                       {"d1", "SOA"},
                                       {"d2", "A"},
                                       {"d2", "AAAA"}}));
  const auto fifty = build_popular_query_list(true, {}, 50, true);
  ASSERT_EQ(fifty.size(), 51u);
  EXPECT_EQ(fifty[0].name, probe_name);
  EXPECT_EQ(std::vector<PlannedQuery>(fifty.begin() + 1, fifty.end()),
            std::vector<PlannedQuery>(popular_queries().begin(), popular_queries().begin() + 50));
  // Entry 50 falls in the middle of a domain: the next entry has the same name.
  EXPECT_EQ(popular_queries()[49].name, popular_queries()[50].name);
}

TEST(RandomSubdomain, IsFixedPerThreadTextAndSeed) {
  EXPECT_EQ(random_label("ThreadId(7)", 0), "51a5ac8c123d1d71");
  EXPECT_EQ(random_label("ThreadId(7)", 1), "51a5ac8c52bf3d30");
  EXPECT_EQ(random_label("ThreadId(7)", 0xFFFFFFFFu), "6e244f4cd3bd02b1");
  EXPECT_EQ(random_label("ThreadId(8)", 0), "f6d6f046821ccbe0");
  EXPECT_EQ(random_label("ThreadId(15)", 5), "0d52d96092d91e7f");  // leading zero kept

  EXPECT_EQ(random_subdomain(3), random_subdomain(3));
  EXPECT_EQ(random_subdomain(3), random_label(thread_id_text(), 3));
  std::string other_thread;
  std::thread([&] { other_thread = random_subdomain(3); }).join();
  EXPECT_NE(other_thread, random_subdomain(3));
  EXPECT_EQ(thread_id_text().rfind("ThreadId(", 0), 0u);
}

TEST(RecordTypes, ExactTextsMapAndEverythingElseIsA) {
  const std::map<std::string, uint16_t> cases = {
      {"A", 1},   {"AAAA", 28}, {"CNAME", 5}, {"MX", 15}, {"NS", 2},  {"PTR", 12},
      {"SOA", 6}, {"TXT", 16},  {"aaaa", 1},  {"", 1},    {"SRV", 1}, {"MX ", 1}};
  for (const auto& [text, code] : cases) EXPECT_EQ(record_type_from_str(text), code) << text;
}

TEST(TlsNames, UseTheCanonicalAddressText) {
  const std::map<std::string, std::string> cases = {
      {"8.8.8.8", "dns.google"},
      {"2001:4860:4860:0:0:0:0:8888", "dns.google"},
      {"2001:4860:4860:0000:0000:0000:0000:8888", "dns.google"},
      {"2606:4700:4700::1111", "cloudflare-dns.com"},
      {"2620:FE::FE", "dns.quad9.net"},
      {"192.0.2.53", "192.0.2.53"},
      {"0:0:0:0:0:0:0:1", "::1"},
      {"2001:DB8:0:0:1:0:0:1", "2001:db8::1:0:0:1"},
  };
  for (const auto& [text, name] : cases)
    EXPECT_EQ(tls_name_for_server(asio::ip::make_address(text)), name) << text;
}

}  // namespace
}  // namespace qelv::dns
