/*
 * Counts opened connections per transport for the whole process, in atomics so that threads can
 * add concurrently.
 */
#include "dns/connection_resolver.h"

#include <array>

namespace qelv::dns {

namespace {

// Indexed by the enum's value, so each TransportKind passed in must be below 5.
std::array<std::atomic<std::uint64_t>, 5> opened_connections{};

}  // namespace

std::uint64_t connections_opened(TransportKind kind) {
  return opened_connections[static_cast<std::size_t>(kind)].load();
}

void count_connection_opened(TransportKind kind) {
  ++opened_connections[static_cast<std::size_t>(kind)];
}

}  // namespace qelv::dns
