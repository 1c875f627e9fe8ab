// The resolver of each transport, each built in its own file; null with the reason when
// the transport cannot be set up. build_resolver (resolver.cpp) picks one.
#pragma once

#include <memory>
#include <string>

#include "dns/resolver_base.h"

namespace qelv::dns {

std::shared_ptr<ResolverBase> make_udp_resolver(const ResolverSettings& settings);
std::shared_ptr<ResolverBase> make_tcp_resolver(const ResolverSettings& settings);
std::shared_ptr<ResolverBase> make_tls_resolver(const ResolverSettings& settings, std::string* why);
std::shared_ptr<ResolverBase> make_https_resolver(const ResolverSettings& settings,
                                                  std::string* why);
std::shared_ptr<ResolverBase> make_quic_resolver(const ResolverSettings& settings,
                                                 std::string* why);

}  // namespace qelv::dns
