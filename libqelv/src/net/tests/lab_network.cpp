#include "net/tests/lab_network.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace qelv::net::testing {

namespace {

// What every namespace of the lab needs: ICMP errors unthrottled (never
// icmp_msgs_per_sec=0, which blocks them all), addresses usable at once, forwarding on.
const char* const kNodeSettings =
    "sysctl -qw net.ipv4.icmp_ratelimit=0 net.ipv6.icmp.ratelimit=0 "
    "net.ipv4.ip_forward=1 net.ipv4.conf.all.forwarding=1 net.ipv6.conf.all.forwarding=1 "
    "net.ipv6.conf.all.accept_dad=0 net.ipv6.conf.default.accept_dad=0 "
    "net.ipv4.fib_multipath_hash_policy=1 net.ipv6.fib_multipath_hash_policy=1 && "
    "ip link set lo up";

bool shell(const std::string& command) {
  const int status = std::system(command.c_str());
  return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

std::string bare(const std::string& with_prefix) {
  return with_prefix.substr(0, with_prefix.find('/'));
}

bool LabNetwork::enter(std::string* why) {
  static const std::string failure = []() -> std::string {
    if (unshare(CLONE_NEWNET) != 0)
      return std::string("cannot make a network namespace (needs root): ") + std::strerror(errno);
    // Ping sockets need the caller's group in this range, root included.
    if (!shell("sysctl -qw net.ipv4.ping_group_range='0 2147483647' "
               "net.ipv4.icmp_ratelimit=0 net.ipv6.icmp.ratelimit=0 "
               "net.ipv6.conf.all.accept_dad=0 net.ipv6.conf.default.accept_dad=0 && "
               "ip link set lo up"))
      return "cannot set up the client namespace";
    return {};
  }();
  if (!failure.empty() && why != nullptr) *why = failure;
  return failure.empty();
}

LabNetwork::~LabNetwork() {
  // A node's namespace goes some time after its process, and the client's links to it
  // (with their routes) only with it: deleted here, they leave the client clean for the
  // next lab at once.
  for (const std::string& end : client_links_) run(kClient, "ip link del " + end + " 2>/dev/null");
  for (int fd : sockets_) close(fd);
  for (pid_t pid : pids_) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
}

int LabNetwork::add_node() {
  int ready[2];
  if (pipe(ready) != 0) throw std::runtime_error("pipe");
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(1);
    const char ok = unshare(CLONE_NEWNET) == 0 ? 1 : 0;
    (void)!write(ready[1], &ok, 1);
    for (;;) pause();
  }
  close(ready[1]);
  char ok = 0;
  (void)!read(ready[0], &ok, 1);
  close(ready[0]);
  pids_.push_back(pid);
  const int node = static_cast<int>(pids_.size()) - 1;
  if (!ok || !run(node, kNodeSettings)) throw std::runtime_error("cannot set up a lab node");
  return node;
}

int LabNetwork::socket_in(int node, int domain, int type, int protocol) {
  // A thread of its own enters the namespace, so the process stays in the client's.
  int fd = -1;
  std::thread([&] {
    const int ns = open(("/proc/" + std::to_string(pid(node)) + "/ns/net").c_str(), O_RDONLY);
    if (ns < 0) return;
    if (setns(ns, CLONE_NEWNET) == 0) fd = socket(domain, type | SOCK_CLOEXEC, protocol);
    close(ns);
  }).join();
  if (fd >= 0) sockets_.push_back(fd);
  return fd;
}

bool LabNetwork::run(int node, const std::string& command) {
  if (node == kClient) return shell(command);
  return shell("nsenter -t " + std::to_string(pid(node)) + " -n sh -c '" + command + "'");
}

void LabNetwork::link(int a, int b, const std::string& a_v4, const std::string& b_v4,
                      const std::string& a_v6, const std::string& b_v6) {
  // Numbered across the labs of the process: a lab's links may outlive it for a while.
  static std::atomic<unsigned> links{0};
  const std::string n = std::to_string(links++);
  const std::string end_a = "lab" + n + "a", end_b = "lab" + n + "b";
  if (a == kClient) client_links_.push_back(end_a);
  if (b == kClient) client_links_.push_back(end_b);
  // Created inside a, with its far end moved into b straight away.
  const bool ok = run(a, "ip link add " + end_a + " type veth peer name " + end_b + " netns " +
                             std::to_string(b == kClient ? getpid() : pid(b))) &&
                  run(a, "ip addr add " + a_v4 + " dev " + end_a + " && ip -6 addr add " + a_v6 +
                             " dev " + end_a + " nodad && ip link set " + end_a + " up") &&
                  run(b, "ip addr add " + b_v4 + " dev " + end_b + " && ip -6 addr add " + b_v6 +
                             " dev " + end_b + " nodad && ip link set " + end_b + " up");
  if (!ok) throw std::runtime_error("cannot link lab nodes " + n);
}

bool LabNetwork::wait_for_echo(const char* address) {
  sockaddr_storage to{};
  socklen_t size = 0;
  int family = AF_INET, protocol = IPPROTO_ICMP;
  auto* v4 = reinterpret_cast<sockaddr_in*>(&to);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&to);
  if (inet_pton(AF_INET, address, &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    size = sizeof *v4;
  } else if (inet_pton(AF_INET6, address, &v6->sin6_addr) == 1) {
    v6->sin6_family = family = AF_INET6;
    protocol = IPPROTO_ICMPV6;
    size = sizeof *v6;
  } else {
    return false;
  }
  const int fd = socket(family, SOCK_DGRAM | SOCK_CLOEXEC, protocol);
  if (fd < 0) return false;
  bool answered = false;
  for (int attempt = 0; attempt < 50 && !answered; ++attempt) {
    unsigned char echo[8] = {static_cast<unsigned char>(family == AF_INET ? 8 : 128)};
    echo[7] = static_cast<unsigned char>(attempt);
    sendto(fd, echo, sizeof echo, 0, reinterpret_cast<sockaddr*>(&to), size);
    pollfd wait{fd, POLLIN, 0};
    if (poll(&wait, 1, 100) == 1) {
      unsigned char reply[64];
      answered = recv(fd, reply, sizeof reply, 0) >= 8;
    }
  }
  close(fd);
  return answered;
}

}  // namespace qelv::net::testing
