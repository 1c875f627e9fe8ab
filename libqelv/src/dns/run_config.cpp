/*
 * Turns the caller's C configuration into a RunConfig: servers and transports are parsed strictly,
 * so one bad entry refuses the whole run, while unusable domains are dropped and numbers are
 * defaulted or clamped.
 */
#include "dns/run_config.h"

#include <cstring>

#include "run/ip_address.h"
#include "run/utf8.h"

namespace qelv::dns {

namespace {

asio::ip::address to_asio(const IpAddress& address) {
  if (address.is_v4()) {
    asio::ip::address_v4::bytes_type v4;
    // An IPv4 address sits in the first four bytes of a buffer sized for IPv6.
    std::memcpy(v4.data(), address.bytes.data(), v4.size());
    return asio::ip::address_v4(v4);
  }
  return asio::ip::address_v6(address.bytes);
}

}  // namespace

std::optional<RunConfig> parse_run_config(const DnsBenchConfig* config) {
  if (config == nullptr || config->servers == nullptr || config->server_count == 0 ||
      config->protocols == nullptr || config->protocol_count == 0)
    return std::nullopt;
  RunConfig run;
  for (std::size_t i = 0; i < config->server_count; ++i) {
    auto address = parse_server_address(config->servers[i]);
    if (!address) return std::nullopt;
    run.servers.push_back(to_asio(*address));
  }
  for (std::size_t i = 0; i < config->protocol_count; ++i) {
    const char* keyword = config->protocols[i];
    if (keyword == nullptr || !is_valid_utf8(keyword)) return std::nullopt;
    const auto kind = transport_from_keyword(keyword);
    if (!kind) return std::nullopt;
    run.transports.push_back({keyword, *kind, default_port(*kind)});
  }
  if (config->domains != nullptr)
    for (std::size_t i = 0; i < config->domain_count; ++i) {
      const char* domain = config->domains[i];
      // Skipping every entry leaves the list empty, the same as passing no domains, which selects
      // the built-in list.
      if (domain != nullptr && is_valid_utf8(domain)) run.domains.emplace_back(domain);
    }
  const uint32_t q = config->queries_per_server;
  // Zero is tested first, as it means the default and would otherwise be raised to 10: 0 gives
  // 100, 5 gives 10, 1001 gives 1000.
  run.queries = q == 0 ? 100 : q < 10 ? 10 : q > 1000 ? 1000 : q;
  run.pause = std::chrono::milliseconds(config->pause_ms);
  run.timeout = std::chrono::milliseconds(config->timeout_ms == 0 ? 5000 : config->timeout_ms);
  run.validate = config->dnssec_validate != 0;
  run.probe = config->nxdomain_probe != 0;
  return run;
}

}  // namespace qelv::dns
