// Test helper: the servers of the secure-transport and DNSSEC tests, inside the test
// process's own network and mount namespaces. At first use it makes a test certificate
// authority, server certificates and signed zones under a signed fake root
// (secure/make_fixtures.sh), bind-mounts that authority over the system trust store and
// the fake root's key over the system root key, so the library's production paths verify
// against them, and starts:
//   127.0.0.1, ::1   bind9 (secure/named.conf.in) on UDP/TCP 53, TLS 853, HTTP/2 443, and
//                    the DoQ relay on UDP 853, with a certificate that names the address;
//   127.0.0.4        the same with a certificate for another address;
//   127.0.0.5        the same with a certificate from an authority nobody trusts;
//   127.0.0.6        ports 853 and 443 that accept nothing and answer nothing;
//   127.0.0.1 5300   a proxy that strips signed.test's signatures (DoT on 5301), and
//   127.0.0.1 5310   one that answers every A question for www.signed.test (DoT on 5311),
//   127.0.0.1 5320   and one that drops the authority section and puts forged signatures
//                    before the real ones (DoT on 5321)
//                    (tests/dns_proxy).
// Zones: those of the plain tests but "invalid"; alpha.test delegated by the root without
// DS records, beta.test with one of an unknown digest type; signed.test (NSEC: www A 192.0.2.53,
// tampered A with a broken signature, aliases within the zone, into nsec3.test, into alpha.test and
// to a missing name, a DNAME to nsec3.test, a wildcard below an empty non-terminal); nsec3.test
// (NSEC3 with opt-out: www A 192.0.2.80, the unsigned delegation optout.nsec3.test with host A
// 192.0.2.81); cache-miss.velmora.net, signed with NSEC3 and empty.
#pragma once

#include <chrono>
#include <string>

namespace qelv::dns::testing {

// Sets everything up once per process (before any test thread exists); false, with the
// reason, when that is not possible here (not root).
bool start_secure_servers(std::string* why);

// The fake root's key as a trust-anchors file for delv; empty before the servers started.
std::string independent_trust_anchor();

// For its life, the root key validation reads is the real root's (the fake one unmounted)
// or none (an empty file mounted over it); afterwards the fake root's key is mounted
// again, so the tests after it in the same process validate as before.
class RootKeySwap {
 public:
  enum class To { RealKey, NoKey };
  explicit RootKeySwap(To to);
  ~RootKeySwap();
  RootKeySwap(const RootKeySwap&) = delete;
  RootKeySwap& operator=(const RootKeySwap&) = delete;

 private:
  To to_;
};

// Kills the DoQ relay without a word to its clients and starts a new one after `gap`;
// returns once the new one listens. Its clients' connections are gone with the old one.
void restart_doq_relay(std::chrono::milliseconds gap);

}  // namespace qelv::dns::testing

#define QELV_REQUIRE_SECURE_SERVERS()                                             \
  do {                                                                            \
    std::string why_;                                                             \
    if (!::qelv::dns::testing::start_secure_servers(&why_)) GTEST_SKIP() << why_; \
  } while (0)
