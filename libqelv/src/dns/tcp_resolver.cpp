// DNS over TCP: length-prefixed messages over one kept connection.
#include <asio/redirect_error.hpp>
#include <asio/use_awaitable.hpp>

#include "dns/connection_resolver.h"
#include "dns/framed_stream.h"
#include "dns/transport_resolvers.h"

namespace qelv::dns {

namespace {

using asio::redirect_error;
using asio::use_awaitable;

class TcpChannel {
 public:
  TcpChannel(asio::any_io_executor ex, const ChannelSettings& s)
      : socket_(ex), endpoint_(s.endpoint) {}

  asio::awaitable<std::optional<LookupError>> open(Deadline deadline) {
    Watchdog<asio::ip::tcp::socket> watchdog(socket_, deadline);
    asio::error_code ec;
    co_await socket_.async_connect(endpoint_, redirect_error(use_awaitable, ec));
    if (ec) co_return io_error(watchdog.reported(ec));
    co_return std::nullopt;
  }

  asio::awaitable<Exchange> exchange(const Question& question, bool dnssec_ok, uint16_t id,
                                     Deadline deadline) {
    return framed_exchange(socket_, socket_, question, dnssec_ok, id, deadline, state_);
  }

  bool broken() const { return state_.broken; }
  bool got_bytes() const { return state_.got_bytes; }

 private:
  asio::ip::tcp::socket socket_;
  asio::ip::tcp::endpoint endpoint_;
  StreamState state_;
};

}  // namespace

std::shared_ptr<ResolverBase> make_tcp_resolver(const ResolverSettings& settings) {
  return std::make_shared<ConnectionResolver<TcpChannel>>(settings, nullptr);
}

}  // namespace qelv::dns
