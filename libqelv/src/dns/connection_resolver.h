// The resolver of a connection-oriented transport (TCP, TLS, HTTPS): one connection,
// opened by the first lookup and kept for the next ones; it is reopened after a failure.
// A kept connection that the server closed while idle is reopened once within the same
// lookup, because that failure says nothing about the lookup itself. A connection still
// busy with another lookup is not shared: the next lookup gets one of its own and does
// not keep it.
//
// A Channel is one open connection:
//   Channel(asio::any_io_executor, const ChannelSettings&)
//   awaitable<std::optional<LookupError>> open(Deadline)       connect, handshake
//   awaitable<Exchange> exchange(const Question&, bool dnssec_ok, uint16_t id, Deadline)
//   bool broken() const         the connection failed and must not be used again
//   bool got_bytes() const      the server sent something since the last exchange began
#pragma once

#include <asio/ip/tcp.hpp>
#include <asio/ssl/context.hpp>
#include <asio/this_coro.hpp>
#include <atomic>
#include <memory>
#include <string>

#include "dns/resolver_base.h"

namespace qelv::dns {

struct ChannelSettings {
  asio::ip::tcp::endpoint endpoint;
  std::string tls_name;
  std::shared_ptr<asio::ssl::context> tls;  // DoT and DoH
  std::shared_ptr<void> quic_credentials;   // DoQ: GnuTLS certificate credentials
};

// Connections opened by this process's resolvers, per transport (for the tests and the
// benchmark: a run opens one per transport and server while the server behaves).
std::uint64_t connections_opened(TransportKind kind);
void count_connection_opened(TransportKind kind);

template <typename Channel>
class ConnectionResolver final : public ResolverBase {
 public:
  ConnectionResolver(const ResolverSettings& s, std::shared_ptr<asio::ssl::context> tls,
                     std::shared_ptr<void> quic_credentials = nullptr)
      : ResolverBase(s),
        channel_settings_{
            {s.address, s.port}, s.tls_name, std::move(tls), std::move(quic_credentials)} {}

 protected:
  asio::awaitable<Exchange> exchange(const Question& question, bool dnssec_ok,
                                     Deadline deadline) override {
    auto executor = co_await asio::this_coro::executor;
    std::shared_ptr<Slot> slot = slot_;
    if (!slot || slot->busy) slot = std::make_shared<Slot>();
    if (!slot_) slot_ = slot;
    Use use(*slot);
    const uint16_t id = next_id();
    Exchange result;
    for (int round = 0;; ++round) {
      const bool reused = slot->channel != nullptr;
      if (!reused) {
        slot->channel = std::make_unique<Channel>(executor, channel_settings_);
        count_connection_opened(settings().transport);
        if (auto failed = co_await slot->channel->open(deadline)) {
          slot->channel.reset();
          result.error = std::move(failed);
          break;
        }
      }
      result = co_await slot->channel->exchange(question, dnssec_ok, id, deadline);
      if (!slot->channel->broken()) break;
      const bool got_bytes = slot->channel->got_bytes();
      slot->channel.reset();
      if (result.error && result.error->kind == LookupError::Kind::Timeout) break;
      if (reused && !got_bytes && round == 0) continue;
      break;
    }
    use.finished = true;
    co_return result;
  }

 private:
  struct Slot {
    std::unique_ptr<Channel> channel;
    bool busy = false;
  };

  // The slot is busy for one exchange; a connection whose exchange a cancellation ended
  // is in an unknown state and is dropped, to be reopened by the next lookup.
  struct Use {
    explicit Use(Slot& s) : slot(s) { slot.busy = true; }
    ~Use() {
      if (!finished) slot.channel.reset();
      slot.busy = false;
    }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;
    Slot& slot;
    bool finished = false;
  };
  ChannelSettings channel_settings_;
  std::shared_ptr<Slot> slot_;
};

}  // namespace qelv::dns
