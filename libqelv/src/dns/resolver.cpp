#include "dns/resolver.h"

#include <algorithm>
#include <array>
#include <asio/connect.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/ip/udp.hpp>
#include <asio/read.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>
#include <random>

#include "dns/message.h"

namespace qelv::dns {

namespace {

using asio::redirect_error;
using asio::use_awaitable;

LookupResult failure(LookupError::Kind kind, std::string text) {
  LookupResult r;
  r.error = LookupError{kind, 0, std::move(text)};
  return r;
}

LookupResult timed_out() { return failure(LookupError::Kind::Timeout, "request timed out"); }

LookupResult io_failure(const asio::error_code& ec) {
  return failure(LookupError::Kind::Other, ec.message());
}

// Cancels the socket's pending operations when the deadline passes. The socket's owner
// must outlive the watchdog or cancel it first; both live on one io_context thread.
template <typename Socket>
class Watchdog {
 public:
  Watchdog(Socket& socket, std::chrono::milliseconds timeout)
      : state_(std::make_shared<State>(socket)) {
    state_->timer.expires_after(timeout);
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
  bool expired() const { return state_->expired; }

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
  explicit ResolverBase(const ResolverSettings& s)
      : server_(s.address, s.port),
        timeout_(s.timeout),
        validate_(s.validate),
        random_(std::random_device{}()) {}

 protected:
  uint16_t next_id() { return static_cast<uint16_t>(random_()); }

  asio::ip::address address() const { return server_.address(); }
  asio::ip::udp::endpoint server_;
  std::chrono::milliseconds timeout_;
  bool validate_;

 private:
  std::mt19937 random_;
};

// One connected socket per resolver, opened at the first lookup and kept, as a stub
// resolver keeps its connection; replies that do not match the query (late answers to an
// abandoned one, strays) are ignored until the deadline. A socket that failed is replaced.
// A truncated reply is reported as such and not retried over TCP: the run measures the
// transport it was asked to.
class UdpResolver final : public ResolverBase {
 public:
  using ResolverBase::ResolverBase;

  asio::awaitable<LookupResult> lookup(std::string fqdn, uint16_t type) override {
    LookupError bad_name;
    auto question = Question::make(fqdn, type, &bad_name);
    if (!question) co_return LookupResult{bad_name, {}, false};
    const uint16_t id = next_id();
    const std::vector<uint8_t> query = question->to_wire(id, validate_);

    auto executor = co_await asio::this_coro::executor;
    // A socket still busy with an abandoned lookup is not shared; this one gets its own.
    std::shared_ptr<Socket> sock = socket_;
    if (!sock || sock->busy) sock = std::make_shared<Socket>(executor);
    if (!socket_) socket_ = sock;
    asio::error_code ec;
    if (!sock->socket.is_open()) {
      sock->socket.open(server_.protocol(), ec);
      if (!ec) sock->socket.connect(server_, ec);
      if (ec) {
        sock->socket.close(ec);
        co_return io_failure(ec);
      }
    }
    sock->busy = true;
    LookupResult result = co_await exchange(*sock, *question, id, query);
    if (result.error && result.error->kind != LookupError::Kind::ResponseCode &&
        result.error->kind != LookupError::Kind::NoRecords) {
      asio::error_code ignored;
      sock->socket.close(ignored);
    }
    sock->busy = false;
    co_return result;
  }

 private:
  struct Socket {
    explicit Socket(asio::any_io_executor ex) : socket(ex) {}
    asio::ip::udp::socket socket;
    bool busy = false;
    std::array<uint8_t, 65535> reply;
  };

  asio::awaitable<LookupResult> exchange(Socket& sock, const Question& question, uint16_t id,
                                         const std::vector<uint8_t>& query) {
    asio::error_code ec;
    asio::ip::udp::socket& socket = sock.socket;
    Watchdog<asio::ip::udp::socket> watchdog(socket, timeout_);
    co_await socket.async_send(asio::buffer(query), redirect_error(use_awaitable, ec));
    while (!ec) {
      const std::size_t n = co_await socket.async_receive(asio::buffer(sock.reply),
                                                          redirect_error(use_awaitable, ec));
      if (ec) break;
      if (auto result = question.read_reply(sock.reply.data(), n, id)) co_return std::move(*result);
    }
    co_return watchdog.expired() ? timed_out() : io_failure(ec);
  }

  std::shared_ptr<Socket> socket_;
};

// One connection, opened at the first lookup and kept for the next ones; it is reopened
// after a failure. A kept connection that the server closed while idle is reopened once
// within the same lookup, because that failure says nothing about the lookup itself.
class TcpResolver final : public ResolverBase {
 public:
  using ResolverBase::ResolverBase;

  asio::awaitable<LookupResult> lookup(std::string fqdn, uint16_t type) override {
    LookupError bad_name;
    auto question = Question::make(fqdn, type, &bad_name);
    if (!question) co_return LookupResult{bad_name, {}, false};
    const uint16_t id = next_id();
    const std::vector<uint8_t> query = question->to_wire(id, validate_);
    std::vector<uint8_t> framed(query.size() + 2);
    framed[0] = static_cast<uint8_t>(query.size() >> 8);
    framed[1] = static_cast<uint8_t>(query.size() & 0xFF);
    std::copy(query.begin(), query.end(), framed.begin() + 2);

    auto executor = co_await asio::this_coro::executor;
    // A connection still busy with an abandoned lookup is not shared; this one gets its
    // own and does not keep it.
    std::shared_ptr<Connection> conn = connection_;
    if (!conn || conn->busy) conn = std::make_shared<Connection>(executor);
    if (!connection_) connection_ = conn;
    conn->busy = true;

    Watchdog<asio::ip::tcp::socket> watchdog(conn->socket, timeout_);
    LookupResult result;
    for (int round = 0;; ++round) {
      const bool reused = conn->open;
      asio::error_code ec;
      if (!conn->open) {
        co_await conn->socket.async_connect({address(), server_.port()},
                                            redirect_error(use_awaitable, ec));
        conn->open = !ec;
      }
      bool got_bytes = false;
      if (!ec) result = co_await exchange(*conn, *question, id, framed, ec, got_bytes);
      if (!ec) break;
      close(*conn);
      if (watchdog.expired()) {
        result = timed_out();
        break;
      }
      if (reused && !got_bytes && round == 0) continue;
      result = io_failure(ec);
      break;
    }
    conn->busy = false;
    co_return result;
  }

 private:
  struct Connection {
    explicit Connection(asio::any_io_executor ex) : socket(ex) {}
    asio::ip::tcp::socket socket;
    bool open = false;
    bool busy = false;
  };

  static void close(Connection& conn) {
    asio::error_code ignored;
    conn.socket.close(ignored);
    conn.open = false;
  }

  // Sends the framed query and reads replies until the one with our id arrives.
  static asio::awaitable<LookupResult> exchange(Connection& conn, const Question& question,
                                                uint16_t id, const std::vector<uint8_t>& framed,
                                                asio::error_code& ec, bool& got_bytes) {
    co_await asio::async_write(conn.socket, asio::buffer(framed),
                               redirect_error(use_awaitable, ec));
    std::vector<uint8_t> reply;
    while (!ec) {
      std::array<uint8_t, 2> length;
      co_await asio::async_read(conn.socket, asio::buffer(length),
                                redirect_error(use_awaitable, ec));
      if (ec) break;
      got_bytes = true;
      reply.resize(static_cast<std::size_t>(length[0]) << 8 | length[1]);
      co_await asio::async_read(conn.socket, asio::buffer(reply),
                                redirect_error(use_awaitable, ec));
      if (ec) break;
      if (auto result = question.read_reply(reply.data(), reply.size(), id))
        co_return std::move(*result);
    }
    co_return LookupResult{};
  }

  std::shared_ptr<Connection> connection_;
};

}  // namespace

std::variant<std::shared_ptr<Resolver>, std::string> build_resolver(
    const ResolverSettings& settings) {
  switch (settings.transport) {
    case TransportKind::Udp:
      return std::shared_ptr<Resolver>(std::make_shared<UdpResolver>(settings));
    case TransportKind::Tcp:
      return std::shared_ptr<Resolver>(std::make_shared<TcpResolver>(settings));
    case TransportKind::Tls:
    case TransportKind::Https:
    case TransportKind::Quic:
      break;
  }
  return std::string("transport not available in this build");
}

}  // namespace qelv::dns
