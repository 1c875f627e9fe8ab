#include "dns/secure_transports.h"

namespace qelv::dns {

std::shared_ptr<ResolverBase> make_quic_resolver(const ResolverSettings&, std::string* why) {
  *why = "transport not available in this build";
  return nullptr;
}

}  // namespace qelv::dns
