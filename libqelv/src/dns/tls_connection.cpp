/*
 * Builds a client TLS context, then uses it to open verified connections. The context carries the
 * trust store, verification mode, lowest protocol version and ALPN offer, which each stream takes
 * over when it is constructed. Opening sets the expected peer identity first, then connects TCP
 * and runs the handshake under one deadline.
 */
#include "dns/tls_connection.h"

#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <asio/connect.hpp>
#include <asio/redirect_error.hpp>
#include <asio/use_awaitable.hpp>

#include "dns/resolver_base.h"

namespace qelv::dns {

std::shared_ptr<asio::ssl::context> make_tls_client_context(std::string_view alpn,
                                                            std::string* why) {
  auto context = std::make_shared<asio::ssl::context>(asio::ssl::context::tls_client);
  asio::error_code ec;
  context->set_default_verify_paths(ec);
  if (!ec) context->set_verify_mode(asio::ssl::verify_peer, ec);
  if (ec) {
    *why = "TLS setup: " + ec.message();
    return nullptr;
  }
  SSL_CTX_set_min_proto_version(context->native_handle(), TLS1_2_VERSION);
  // ALPN's wire format puts a length byte before each name, so "dot" becomes the byte 3 and then
  // d, o, t. The name must therefore be 1 to 255 bytes long.
  std::string protos(1, static_cast<char>(alpn.size()));
  protos += alpn;
  // Unlike most OpenSSL setters, this one returns 0 on success.
  if (SSL_CTX_set_alpn_protos(context->native_handle(),
                              reinterpret_cast<const unsigned char*>(protos.data()),
                              static_cast<unsigned>(protos.size())) != 0) {
    *why = "TLS setup: ALPN";
    return nullptr;
  }
  return context;
}

TlsConnection::TlsConnection(asio::any_io_executor ex, asio::ssl::context& context)
    : stream_(ex, context) {}

asio::awaitable<std::optional<LookupError>> TlsConnection::open(
    const asio::ip::tcp::endpoint& endpoint, const std::string& tls_name, Deadline deadline) {
  using asio::redirect_error;
  using asio::use_awaitable;
  SSL* ssl = stream_.native_handle();
  asio::error_code ec;
  // The parse only decides which kind of name this is; its error is no failure and is cleared
  // before connecting.
  const auto as_address = asio::ip::make_address(tls_name, ec);
  const bool is_address = !ec;
  if (is_address) {
    // An address is checked against the certificate's IP SANs and never sent as SNI.
    if (X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), as_address.to_string().c_str()) != 1)
      co_return other_error("TLS: bad address");
  } else if (SSL_set_tlsext_host_name(ssl, tls_name.c_str()) != 1 ||
             SSL_set1_host(ssl, tls_name.c_str()) != 1) {
    co_return other_error("TLS: bad server name");
  }
  Watchdog<asio::ip::tcp::socket> watchdog(socket(), deadline);
  ec.clear();
  co_await socket().async_connect(endpoint, redirect_error(use_awaitable, ec));
  if (ec) co_return io_error(watchdog.reported(ec));
  // Failing to turn off Nagle's delay costs only latency, so the error is dropped.
  socket().set_option(asio::ip::tcp::no_delay(true), ec);
  ec.clear();
  co_await stream_.async_handshake(asio::ssl::stream_base::client,
                                   redirect_error(use_awaitable, ec));
  if (!ec) co_return std::nullopt;
  // Expiry is tested first, so a handshake cut off by the deadline counts as a timeout.
  if (watchdog.expired()) co_return timeout_error();
  // A certificate that failed says why better than the handshake's alert.
  const long verify = SSL_get_verify_result(ssl);
  if (verify != X509_V_OK) co_return other_error(X509_verify_cert_error_string(verify));
  co_return io_error(ec);
}

std::string TlsConnection::alpn_selected() {
  const unsigned char* data = nullptr;
  unsigned size = 0;
  SSL_get0_alpn_selected(stream_.native_handle(), &data, &size);
  // OpenSSL's buffer has no terminating zero, so the length must be passed.
  return data == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(data), size);
}

}  // namespace qelv::dns
