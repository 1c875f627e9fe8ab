// Test helper: a scripted DNS server on one loopback address, port 53, UDP and TCP, for
// the answers a real server will not give on demand. The first label of the queried
// name says what it does:
//   rcode-N   answers with response code N and no records (rcode-0: an empty NOERROR)
//   tc        sets the truncation bit over UDP; answers 192.0.2.7 over TCP
//   silent    never answers
//   hangup    answers, then closes the TCP connection, as a server does with an idle one
//   signed    answers 192.0.2.9 with the AD bit set
//   many      answers 60 A records, 192.168.100.100 to 192.168.100.159
//   anything else: NXDOMAIN under the cache-miss domain, else A 192.0.2.1 for A queries
//   and an empty NOERROR for other types.
#pragma once

#include <atomic>
#include <string>
#include <thread>

namespace qelv::dns::testing {

class FakeDnsServer {
 public:
  // Starts serving at once; throws std::runtime_error when the address cannot be bound.
  explicit FakeDnsServer(const std::string& address);
  ~FakeDnsServer();
  FakeDnsServer(const FakeDnsServer&) = delete;
  FakeDnsServer& operator=(const FakeDnsServer&) = delete;

  int queries_seen() const { return queries_.load(); }

 private:
  void serve();
  int udp_ = -1;
  int tcp_ = -1;
  int wake_[2] = {-1, -1};
  std::atomic<int> queries_{0};
  std::thread thread_;
};

}  // namespace qelv::dns::testing
