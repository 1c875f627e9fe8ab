#include "dns/tests/private_network.h"

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qelv::dns::testing {

namespace {

std::string bring_loopback_up() {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::string("socket: ") + std::strerror(errno);
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  std::string error;
  if (ioctl(fd, SIOCGIFFLAGS, &request) != 0) {
    error = std::string("SIOCGIFFLAGS: ") + std::strerror(errno);
  } else {
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
    if (ioctl(fd, SIOCSIFFLAGS, &request) != 0)
      error = std::string("SIOCSIFFLAGS: ") + std::strerror(errno);
  }
  close(fd);
  return error;
}

}  // namespace

bool enter_private_network(std::string* why) {
  static const std::string failure = [] {
    if (unshare(CLONE_NEWNET) != 0)
      return std::string("cannot make a network namespace (needs root): ") + std::strerror(errno);
    return bring_loopback_up();
  }();
  if (!failure.empty() && why != nullptr) *why = failure;
  return failure.empty();
}

}  // namespace qelv::dns::testing
