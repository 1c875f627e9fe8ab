// Test helper: the test bind9 (zones in tests/bind9) serving 127.0.0.1 and ::1 port 53
// in the current network namespace, from construction to destruction. Zones:
// alpha.test (A, AAAA, MX, NS, SOA), beta.test (no AAAA), the cache-miss domain and
// "invalid" (nothing below the apex), and the reverse names of both loopback addresses
// (resolver.alpha.test, resolver6.alpha.test). named is the test process's own child and
// dies with it, so a crashed test leaves no server behind.
#pragma once

#include <sys/types.h>

#include <string>

namespace qelv::dns::testing {

class Bind9Server {
 public:
  // Serves the plain zones; with a configuration template and a folder of further files
  // (zones, keys, certificates), serves that instead. Throws std::runtime_error when it
  // does not come up.
  Bind9Server();
  Bind9Server(const std::string& conf_template, const std::string& files);
  ~Bind9Server();
  Bind9Server(const Bind9Server&) = delete;
  Bind9Server& operator=(const Bind9Server&) = delete;

 private:
  void stop();
  std::string dir_;
  pid_t pid_ = -1;
};

}  // namespace qelv::dns::testing
