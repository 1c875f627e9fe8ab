// What every transport of the stub resolver shares: one lookup is one exchange of a query
// and its reply under one deadline, followed, when the run validates, by the exchanges
// the DNSSEC chain needs, over the same transport and under the same deadline. A
// transport only supplies the exchange.
#pragma once

#include <asio/awaitable.hpp>
#include <asio/error.hpp>
#include <asio/ip/udp.hpp>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "dns/deadlines.h"
#include "dns/dnssec.h"
#include "dns/exchange.h"
#include "dns/message.h"
#include "dns/resolver.h"

namespace qelv::dns {

// Cancels the socket's pending operations when the deadline passes, on the context's one
// timer (Deadlines). The socket must outlive the watchdog; both live on one io_context
// thread.
template <typename Socket>
class Watchdog final : private Deadlines::Watch {
 public:
  Watchdog(Socket& socket, Deadline deadline)
      : Deadlines::Watch(Deadlines::of(socket.get_executor()), deadline), socket_(socket) {}
  bool expired() const { return Deadlines::Watch::expired(); }
  // The error to report: a cancellation the deadline caused is a timeout.
  asio::error_code reported(asio::error_code ec) const {
    return ec && expired() ? asio::error::timed_out : ec;
  }

 private:
  void on_expiry() override {
    asio::error_code ignored;
    socket_.cancel(ignored);
  }
  Socket& socket_;
};

class ResolverBase : public Resolver {
 public:
  explicit ResolverBase(const ResolverSettings& s);

  asio::awaitable<LookupResult> lookup(std::string fqdn, uint16_t type) final;

  // Validation is on once the resolver has its trust anchor.
  void set_trust_anchor(std::shared_ptr<const TrustAnchor> anchor);

 protected:
  // Sends the question (with the DO bit when `dnssec_ok`) and returns its reply.
  virtual asio::awaitable<Exchange> exchange(const Question& question, bool dnssec_ok,
                                             Deadline deadline) = 0;

  uint16_t next_id() { return static_cast<uint16_t>(random_()); }
  const asio::ip::udp::endpoint& server() const { return server_; }
  const ResolverSettings& settings() const { return settings_; }

 private:
  ResolverSettings settings_;
  asio::ip::udp::endpoint server_;
  std::mt19937 random_;
  std::shared_ptr<const TrustAnchor> anchor_;  // set when validating
  KeyCache key_cache_;
};

// The message text of an I/O or TLS error, never mistaken for a timeout or a truncation
// by the classification when it is neither.
std::string error_text(const asio::error_code& ec);
LookupError io_error(const asio::error_code& ec);

}  // namespace qelv::dns
