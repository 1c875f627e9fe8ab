#include "dns/query_names.h"

#include <atomic>
#include <utility>

namespace qelv::dns {

const std::array<std::string_view, 15> popular_domains = {
    "google.com",  "youtube.com",   "facebook.com", "amazon.com", "wikipedia.org",
    "twitter.com", "instagram.com", "linkedin.com", "reddit.com", "netflix.com",
    "apple.com",   "microsoft.com", "yahoo.com",    "bing.com",   "cloudflare.com"};

namespace {

constexpr std::array<std::string_view, 5> kQueryTypes = {"A", "AAAA", "MX", "NS", "SOA"};

// Positions (1-based) of the popular domains that publish no IPv6 address.
bool lacks_aaaa(std::size_t position) { return position == 4 || position == 6 || position == 12; }

struct TlsName {
  std::string_view address;  // canonical text
  std::string_view server_name;
};

constexpr std::array<TlsName, 39> kTlsServerNames = {{
    {"8.8.8.8", "dns.google"},
    {"8.8.4.4", "dns.google"},
    {"2001:4860:4860::8888", "dns.google"},
    {"2001:4860:4860::8844", "dns.google"},
    {"1.1.1.1", "cloudflare-dns.com"},
    {"1.0.0.1", "cloudflare-dns.com"},
    {"2606:4700:4700::1111", "cloudflare-dns.com"},
    {"2606:4700:4700::1001", "cloudflare-dns.com"},
    {"2606:4700:4700::64", "cloudflare-dns.com"},
    {"2606:4700:4700::6400", "cloudflare-dns.com"},
    {"9.9.9.9", "dns.quad9.net"},
    {"149.112.112.112", "dns.quad9.net"},
    {"149.112.112.9", "dns.quad9.net"},
    {"2620:fe::fe", "dns.quad9.net"},
    {"2620:fe::9", "dns.quad9.net"},
    {"208.67.222.222", "dns.opendns.com"},
    {"208.67.220.220", "dns.opendns.com"},
    {"208.67.222.220", "dns.opendns.com"},
    {"208.67.220.222", "dns.opendns.com"},
    {"2620:119:35::35", "dns.opendns.com"},
    {"2620:119:53::53", "dns.opendns.com"},
    {"94.140.14.14", "dns.adguard-dns.com"},
    {"94.140.15.15", "dns.adguard-dns.com"},
    {"2a10:50c0::ad1:ff", "dns.adguard-dns.com"},
    {"2a10:50c0::ad2:ff", "dns.adguard-dns.com"},
    {"185.228.168.9", "security-filter-dns.cleanbrowsing.org"},
    {"185.228.169.9", "security-filter-dns.cleanbrowsing.org"},
    {"2a0d:2a00:1::2", "security-filter-dns.cleanbrowsing.org"},
    {"2a0d:2a00:2::2", "security-filter-dns.cleanbrowsing.org"},
    {"194.242.2.2", "dns.mullvad.net"},
    {"2a07:e340::2", "dns.mullvad.net"},
    {"45.90.28.0", "dns.nextdns.io"},
    {"45.90.30.0", "dns.nextdns.io"},
    {"2a07:a8c0::", "dns.nextdns.io"},
    {"2a07:a8c1::", "dns.nextdns.io"},
    {"76.76.2.0", "freedns.controld.com"},
    {"76.76.10.0", "freedns.controld.com"},
    {"2606:1a40::", "freedns.controld.com"},
    {"2606:1a40:1::", "freedns.controld.com"},
}};

std::vector<PlannedQuery> make_popular_queries() {
  std::vector<PlannedQuery> list;
  for (std::size_t d = 0; d < popular_domains.size(); ++d)
    for (std::string_view type : kQueryTypes) {
      if (type == "AAAA" && lacks_aaaa(d + 1)) continue;
      list.push_back({std::string(popular_domains[d]), std::string(type)});
    }
  return list;
}

}  // namespace

const std::vector<PlannedQuery>& popular_queries() {
  static const std::vector<PlannedQuery> list = make_popular_queries();
  return list;
}

const std::string& thread_id_text() {
  static std::atomic<uint64_t> next{1};
  thread_local const std::string text = "ThreadId(" + std::to_string(next++) + ")";
  return text;
}

std::string random_label(std::string_view thread_text, uint32_t seed) {
  uint64_t h = 0xcbf29ce484222325ULL;  // FNV-1a 64
  for (unsigned char byte : thread_text) h = (h ^ byte) * 0x100000001b3ULL;
  uint64_t x = h ^ static_cast<uint64_t>(seed);
  x ^= x << 13;
  x ^= x >> 7;
  x ^= x << 17;
  // Sixteen lower-case hex digits, leading zeros kept.
  std::string text(16, '0');
  for (int i = 15; x != 0; --i, x >>= 4) text[i] = "0123456789abcdef"[x & 0xF];
  return text;
}

std::string random_subdomain(uint32_t seed) { return random_label(thread_id_text(), seed); }

uint16_t record_type_from_str(std::string_view text) {
  static constexpr std::pair<std::string_view, uint16_t> kTypes[] = {
      {"A", 1},  {"AAAA", 28}, {"CNAME", 5}, {"MX", 15},
      {"NS", 2}, {"PTR", 12},  {"SOA", 6},   {"TXT", 16}};
  for (const auto& [name, code] : kTypes)
    if (text == name) return code;
  return 1;
}

std::vector<PlannedQuery> build_popular_query_list(bool use_default,
                                                   const std::vector<std::string>& domains,
                                                   uint32_t limit, bool probe) {
  std::vector<PlannedQuery> list;
  if (probe) list.push_back({std::string(probe_name), "A"});
  if (use_default) {
    const auto& table = popular_queries();
    for (std::size_t i = 0; i < table.size() && i < limit; ++i) list.push_back(table[i]);
    return list;
  }
  uint32_t taken = 0;
  for (const std::string& domain : domains)
    for (std::string_view type : kQueryTypes) {
      if (taken++ == limit) return list;
      list.push_back({domain, std::string(type)});
    }
  return list;
}

std::string tls_name_for_server(const asio::ip::address& address) {
  const std::string canonical = address.to_string();
  for (const TlsName& entry : kTlsServerNames)
    if (entry.address == canonical) return std::string(entry.server_name);
  return canonical;
}

}  // namespace qelv::dns
