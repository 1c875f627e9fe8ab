// Privileged: probes go out on raw sockets of their protocol; every ICMP message of the
// host arrives on a raw ICMP socket (and every TCP segment on a raw TCP socket), and the
// tracer picks its own by the fields the reply quotes.
#pragma once

#include <cstdint>
#include <memory>

#include "net/engine/channel.h"
#include "net/engine/settings.h"

namespace qelv::net {

std::unique_ptr<Channel> make_raw_channel(const TracerSettings& settings);

}  // namespace qelv::net
