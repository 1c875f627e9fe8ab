// Unprivileged ICMP and UDP: one datagram socket per flow; the kernel hands each socket
// only the replies and errors of its own probes (ICMP through the socket's echo id, UDP
// through its port), errors on the error queue. A UDP source port not fixed is the
// kernel's choice, one per socket.
#pragma once

#include <cstdint>
#include <memory>

#include "net/engine/channel.h"
#include "net/engine/settings.h"

namespace qelv::net {

// `flows` sockets; `identity` is the tracer's echo id, which ICMP asks its sockets for.
std::unique_ptr<Channel> make_datagram_channel(const TracerSettings& settings, uint32_t flows,
                                               uint16_t identity);

}  // namespace qelv::net
