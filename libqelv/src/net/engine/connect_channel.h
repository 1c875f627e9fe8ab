// Unprivileged TCP: a non-blocking connect per probe. A router's time-exceeded lands on
// that socket's error queue; the target's SYN-ACK or reset completes the connect.
#pragma once

#include <cstdint>
#include <memory>

#include "net/engine/channel.h"
#include "net/engine/settings.h"

namespace qelv::net {

std::unique_ptr<Channel> make_connect_channel(const TracerSettings& settings);

}  // namespace qelv::net
