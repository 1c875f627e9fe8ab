/*
 * Picks the factory for the requested transport, gives the result a trust anchor when validation
 * is asked for, and hands it out as the plain Resolver interface.
 */
#include "dns/resolver.h"

#include "dns/transport_resolvers.h"

namespace qelv::dns {

std::variant<std::shared_ptr<Resolver>, std::string> build_resolver(
    const ResolverSettings& settings) {
  std::shared_ptr<ResolverBase> resolver;
  std::string why;
  switch (settings.transport) {
    case TransportKind::Udp:
      resolver = make_udp_resolver(settings);
      break;
    case TransportKind::Tcp:
      resolver = make_tcp_resolver(settings);
      break;
    case TransportKind::Tls:
      resolver = make_tls_resolver(settings, &why);
      break;
    case TransportKind::Https:
      resolver = make_https_resolver(settings, &why);
      break;
    case TransportKind::Quic:
      resolver = make_quic_resolver(settings, &why);
      break;
  }
  if (!resolver) return why;
  if (settings.validate) {
    // An anchor that cannot be loaded fails the build, since a resolver without one would answer
    // lookups unvalidated.
    auto anchor = TrustAnchor::load(kRootTrustAnchorPath, &why);
    if (!anchor) return why;
    resolver->set_trust_anchor(std::move(anchor));
  }
  return std::shared_ptr<Resolver>(std::move(resolver));
}

}  // namespace qelv::dns
