// What every transport of the stub resolver shares: one lookup is one exchange of a query
// and its reply under one deadline, followed, when the run validates, by the exchanges
// the DNSSEC chain needs, over the same transport and under the same deadline. A
// transport only supplies the exchange.
#pragma once

#include <asio/awaitable.hpp>
#include <asio/error.hpp>
#include <asio/ip/udp.hpp>
#include <asio/steady_timer.hpp>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "dns/dnssec.h"
#include "dns/exchange.h"
#include "dns/message.h"
#include "dns/resolver.h"

namespace qelv::dns {

// Cancels the socket's pending operations when the deadline passes. The socket's owner
// must outlive the watchdog or cancel it first; both live on one io_context thread.
template <typename Socket>
class Watchdog {
 public:
  Watchdog(Socket& socket, Deadline deadline) : state_(std::make_shared<State>(socket)) {
    state_->timer.expires_at(deadline);
    state_->timer.async_wait([weak = std::weak_ptr<State>(state_)](asio::error_code ec) {
      auto s = weak.lock();
      if (ec || !s || s->disarmed) return;
      s->expired = true;
      s->socket->cancel(ec);
    });
  }
  ~Watchdog() {
    state_->disarmed = true;
    state_->timer.cancel();
  }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;
  bool expired() const { return state_->expired; }
  // The error to report: a cancellation the deadline caused is a timeout.
  asio::error_code reported(asio::error_code ec) const {
    return ec && expired() ? asio::error::timed_out : ec;
  }

 private:
  struct State {
    explicit State(Socket& s) : socket(&s), timer(s.get_executor()) {}
    Socket* socket;
    asio::steady_timer timer;
    bool expired = false;
    bool disarmed = false;
  };
  std::shared_ptr<State> state_;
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
};

// The message text of an I/O or TLS error, never mistaken for a timeout or a truncation
// by the classification when it is neither.
std::string error_text(const asio::error_code& ec);
LookupError io_error(const asio::error_code& ec);

}  // namespace qelv::dns
