// The stub resolver of a DNS run: one name server, one connection to it, one attempt per
// lookup under the run's timeout, no cache and no search domains. It lives on the
// worker's io_context, is used from that context's thread only, and must be destroyed
// before that io_context (its sockets are registered with it).
#pragma once

#include <asio/awaitable.hpp>
#include <asio/ip/address.hpp>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <variant>

#include "dns/lookup_result.h"
#include "dns/transport.h"

namespace qelv::dns {

class Resolver {
 public:
  virtual ~Resolver() = default;
  // Looks up a fully qualified name. Never throws for a failed lookup: the failure is
  // in the result.
  virtual asio::awaitable<LookupResult> lookup(std::string fqdn, uint16_t type) = 0;
};

struct ResolverSettings {
  asio::ip::address address;
  TransportKind transport = TransportKind::Udp;
  uint16_t port = 53;
  std::string tls_name;  // ignored by UDP and TCP
  std::chrono::milliseconds timeout{5000};
  bool validate = false;
};

// The resolver, or the reason it cannot be built (for instance a transport this build
// does not carry yet).
std::variant<std::shared_ptr<Resolver>, std::string> build_resolver(
    const ResolverSettings& settings);

}  // namespace qelv::dns
