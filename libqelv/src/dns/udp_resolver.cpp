// DNS over UDP: one datagram out, the matching one back.
#include <array>
#include <asio/redirect_error.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "dns/transport_resolvers.h"

namespace qelv::dns {

namespace {

using asio::redirect_error;
using asio::use_awaitable;

// One connected socket per resolver, opened at the first lookup and kept, as a stub
// resolver keeps its connection; replies that do not match the query (late answers to an
// abandoned one, strays) are ignored until the deadline. A socket that failed is replaced.
// A truncated reply is reported as such and not retried over TCP: the run measures the
// transport it was asked to.
class UdpResolver final : public ResolverBase {
 public:
  using ResolverBase::ResolverBase;

 protected:
  asio::awaitable<Exchange> exchange(const Question& question, bool dnssec_ok,
                                     Deadline deadline) override {
    const uint16_t id = next_id();
    const std::vector<uint8_t> query = question.to_wire(id, dnssec_ok);
    auto executor = co_await asio::this_coro::executor;
    // A socket still busy with another lookup is not shared; this one gets its own.
    std::shared_ptr<Socket> sock = socket_;
    if (!sock || sock->busy) sock = std::make_shared<Socket>(executor);
    if (!socket_) socket_ = sock;
    asio::error_code ec;
    if (!sock->socket.is_open()) {
      sock->socket.open(server().protocol(), ec);
      if (!ec) sock->socket.connect(server(), ec);
      if (!ec) sock->socket.non_blocking(true, ec);  // for the direct send
      if (ec) {
        asio::error_code ignored;
        sock->socket.close(ignored);
        co_return Exchange{io_error(ec), {}, {}};
      }
    }
    Use use(*sock);
    Exchange result = co_await send_and_receive(*sock, question, id, query, deadline);
    use.succeeded = !result.error;
    co_return result;
  }

 private:
  struct Socket {
    explicit Socket(asio::any_io_executor ex) : socket(ex) {}
    asio::ip::udp::socket socket;
    bool busy = false;
    std::array<uint8_t, 65535> reply;
  };

  // The socket is busy for one exchange; one whose exchange failed, or was ended by a
  // cancellation, is closed and reopened by the next lookup.
  struct Use {
    explicit Use(Socket& s) : sock(s) { sock.busy = true; }
    ~Use() {
      asio::error_code ignored;
      if (!succeeded) sock.socket.close(ignored);
      sock.busy = false;
    }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;
    Socket& sock;
    bool succeeded = false;
  };

  static asio::awaitable<Exchange> send_and_receive(Socket& sock, const Question& question,
                                                    uint16_t id, const std::vector<uint8_t>& query,
                                                    Deadline deadline) {
    asio::error_code ec;
    asio::ip::udp::socket& socket = sock.socket;
    Watchdog<asio::ip::udp::socket> watchdog(socket, deadline);
    // A datagram goes out at once unless the socket's buffer is full; only then is the
    // send awaited. This saves a round of the io_context per query.
    socket.send(asio::buffer(query), 0, ec);
    if (ec == asio::error::would_block) {
      ec.clear();
      co_await socket.async_send(asio::buffer(query), redirect_error(use_awaitable, ec));
    }
    while (!ec) {
      const std::size_t n = co_await socket.async_receive(asio::buffer(sock.reply),
                                                          redirect_error(use_awaitable, ec));
      if (ec) break;
      if (auto outcome = question.read_reply(sock.reply.data(), n, id))
        co_return Exchange{{}, {sock.reply.begin(), sock.reply.begin() + n}, std::move(*outcome)};
    }
    co_return Exchange{io_error(watchdog.reported(ec)), {}, {}};
  }

  std::shared_ptr<Socket> socket_;
};

}  // namespace

std::shared_ptr<ResolverBase> make_udp_resolver(const ResolverSettings& settings) {
  return std::make_shared<UdpResolver>(settings);
}

}  // namespace qelv::dns
