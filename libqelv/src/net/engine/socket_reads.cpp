/*
 * Pulls the receive time and ICMP error details out of the control messages that recvmsg returns
 * beside the data.
 */
#include "net/engine/socket_reads.h"

#include <linux/errqueue.h>
#include <netinet/in.h>

#include <cstring>

#include "net/engine/socket_util.h"

namespace qelv::net {

// Without a kernel stamp the result is the time of this call, which also counts however long the
// message sat in the queue.
timespec receive_time(const msghdr& message) {
  for (const cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr;
       c = CMSG_NXTHDR(const_cast<msghdr*>(&message), const_cast<cmsghdr*>(c))) {
    if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
      timespec at;
      std::memcpy(&at, CMSG_DATA(c), sizeof at);
      return at;
    }
  }
  return wall_now();
}

std::optional<QueuedError> read_error_queue(int fd, bool v6) {
  Received in;
  // An empty queue and a failed read both end here, as the read does not block.
  if (!in.read(fd, MSG_ERRQUEUE)) return std::nullopt;
  QueuedError error;
  // On the error queue the message's address is the probe's destination; the host that reported
  // the error comes from the control data below.
  error.original = in.from;
  error.data.assign(in.data.begin(), in.data.begin() + static_cast<std::ptrdiff_t>(in.size));
  error.received = receive_time(in.message);
  msghdr& message = in.message;
  for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
    const bool ours = v6 ? (c->cmsg_level == SOL_IPV6 && c->cmsg_type == IPV6_RECVERR)
                         : (c->cmsg_level == SOL_IP && c->cmsg_type == IP_RECVERR);
    if (!ours) continue;
    sock_extended_err ee;
    std::memcpy(&ee, CMSG_DATA(c), sizeof ee);
    const uint8_t origin = v6 ? SO_EE_ORIGIN_ICMP6 : SO_EE_ORIGIN_ICMP;
    // Errors raised by the local host have another origin. Such a message is still returned, with
    // `icmp` false and no offender filled in.
    if (ee.ee_origin != origin) continue;
    sockaddr_storage offender{};
    // The kernel places the offender's address directly after the error structure.
    const auto* at = reinterpret_cast<const unsigned char*>(CMSG_DATA(c)) + sizeof ee;
    std::memcpy(&offender, at, v6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in));
    error.offender = address_of(offender);
    // Destination unreachable (type 3 / ICMPv6 type 1) from the target ends the trace.
    error.final_answer = v6 ? ee.ee_type == 1 : ee.ee_type == 3;
    error.icmp = true;
  }
  return error;
}

}  // namespace qelv::net
