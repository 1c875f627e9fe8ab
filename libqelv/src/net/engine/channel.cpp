#include "net/engine/channel.h"

#include "net/engine/connect_channel.h"
#include "net/engine/datagram_channel.h"
#include "net/engine/raw_channel.h"

namespace qelv::net {

std::unique_ptr<Channel> make_channel(const TracerSettings& settings, uint16_t identity) {
  if (settings.privilege == PrivilegeMode::privileged) return make_raw_channel(settings);
  if (settings.protocol == Protocol::tcp) return make_connect_channel(settings);
  // A fixed UDP source port is one socket (a second one could not have it); its flows
  // differ in the destination port.
  const bool one_socket = settings.protocol == Protocol::udp && settings.ports.source;
  const uint32_t flows = settings.strategy == Strategy::dublin && !one_socket ? settings.flows : 1;
  return make_datagram_channel(settings, flows, identity);
}

}  // namespace qelv::net
