// Test helper: a small routed network of namespaces for real probes. The test process
// becomes the client in a network namespace of its own; every other node is a child
// process asleep in a namespace of its own that dies with the test process, so nothing
// is left behind however the test ends, and nothing sent can leave the machine.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace qelv::net::testing {

class LabNetwork {
 public:
  // The client; -1 selects it wherever a node is asked for.
  static constexpr int kClient = -1;

  // Moves the process into its namespace (once, before any thread exists). False, with
  // the reason, when the process may not (not root).
  static bool enter(std::string* why);

  LabNetwork() = default;
  LabNetwork(const LabNetwork&) = delete;
  LabNetwork& operator=(const LabNetwork&) = delete;
  ~LabNetwork();

  // A node with forwarding on and ICMP rate limits off. Returns its number.
  int add_node();
  // A veth pair between two nodes with an IPv4 and an IPv6 address (with prefix) at each
  // end, named uniquely within the process.
  void link(int a, int b, const std::string& a_v4, const std::string& b_v4, const std::string& a_v6,
            const std::string& b_v6);
  // Runs a shell command inside a node's namespace; false when it fails.
  bool run(int node, const std::string& command);
  pid_t pid(int node) const { return pids_.at(node); }
  // A socket made inside a node's namespace (where it then lives), closed with the lab;
  // -1 when it cannot be made.
  int socket_in(int node, int domain, int type, int protocol);

  // Waits (up to about five seconds) until `address` answers an echo request from the
  // client: a new IPv6 link passes nothing for its first moments.
  static bool wait_for_echo(const char* address);

 private:
  std::vector<pid_t> pids_;
  std::vector<int> sockets_;
  std::vector<std::string> client_links_;  // the ends in the client's namespace
};

// The address part of "10.1.0.2/24".
std::string bare(const std::string& with_prefix);

}  // namespace qelv::net::testing
