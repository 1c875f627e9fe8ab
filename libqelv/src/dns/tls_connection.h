// A TLS connection over TCP on OpenSSL, verified against the system trust store: the
// certificate must chain to a trusted authority and name the server, either by the
// server's TLS name (also sent as SNI) or, when that name is an IP address, by that
// address as an IP SAN (never sent as SNI).
#pragma once

#include <asio/awaitable.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/ssl/context.hpp>
#include <asio/ssl/stream.hpp>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "dns/exchange.h"

namespace qelv::dns {

// A client context that verifies peers with the library's default trust paths and
// offers one ALPN protocol.
std::shared_ptr<asio::ssl::context> make_tls_client_context(std::string_view alpn,
                                                            std::string* why);

class TlsConnection {
 public:
  TlsConnection(asio::any_io_executor ex, asio::ssl::context& context);

  // Connects, names the expected peer, and completes the handshake by the deadline.
  asio::awaitable<std::optional<LookupError>> open(const asio::ip::tcp::endpoint& endpoint,
                                                   const std::string& tls_name, Deadline deadline);

  asio::ssl::stream<asio::ip::tcp::socket>& stream() { return stream_; }
  asio::ip::tcp::socket& socket() { return stream_.next_layer(); }
  // The protocol the server chose by ALPN; empty when none.
  std::string alpn_selected();

 private:
  asio::ssl::stream<asio::ip::tcp::socket> stream_;
};

}  // namespace qelv::dns
