// The checked and clamped form of a DnsBenchConfig, copied out of the caller's memory.
#pragma once

#include <asio/ip/address.hpp>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dns/transport.h"
#include "qelv.h"

namespace qelv::dns {

struct RunConfig {
  std::vector<asio::ip::address> servers;
  std::vector<Transport> transports;
  std::vector<std::string> domains;  // empty: the built-in list
  uint32_t queries = 100;            // per server and transport
  std::chrono::milliseconds pause{0};
  std::chrono::milliseconds timeout{5000};
  bool validate = false;
  bool probe = false;
};

// nullopt when the configuration is refused: a missing array, a zero count, a server
// that is not a plain IPv4 or IPv6 address, or an unknown transport.
std::optional<RunConfig> parse_run_config(const DnsBenchConfig* config);

}  // namespace qelv::dns
