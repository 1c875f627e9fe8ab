// DNS over QUIC: one QUIC connection (ngtcp2 with its GnuTLS crypto), ALPN "doq"; each
// query goes on a bidirectional stream of its own, after its two-byte length, with
// message id 0, and the stream's reply comes back the same way. The connection is driven
// only while a lookup runs: packets, acknowledgements and the protocol's timers are
// handled inside the lookup's exchange. Every use of the pre-1.0 ngtcp2 API is in this
// file.
#include <gnutls/crypto.h>
#include <gnutls/gnutls.h>
#include <gnutls/x509.h>
#include <ngtcp2/ngtcp2.h>
#include <ngtcp2/ngtcp2_crypto.h>
#include <ngtcp2/ngtcp2_crypto_gnutls.h>

#include <array>
#include <asio/redirect_error.hpp>
#include <asio/use_awaitable.hpp>
#include <cstring>

#include "dns/connection_resolver.h"
#include "dns/framed_stream.h"
#include "dns/transport_resolvers.h"

namespace qelv::dns {

namespace {

using asio::redirect_error;
using asio::use_awaitable;

constexpr const char* kPriorities =
    "NORMAL:-VERS-ALL:+VERS-TLS1.3:-CIPHER-ALL:+AES-128-GCM:+AES-256-GCM:+CHACHA20-POLY1305:"
    "+AES-128-CCM:-GROUP-ALL:+GROUP-SECP256R1:+GROUP-X25519:+GROUP-SECP384R1:+GROUP-SECP521R1:"
    "%DISABLE_TLS13_COMPAT_MODE";

ngtcp2_tstamp now_ns() {
  return static_cast<ngtcp2_tstamp>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
}

Deadline at_tstamp(ngtcp2_tstamp ts) {
  return Deadline(std::chrono::duration_cast<Deadline::duration>(std::chrono::nanoseconds(ts)));
}

// A GnuTLS failure in GnuTLS's own words.
LookupError gnutls_failure(int rv) { return other_error(gnutls_strerror(rv)); }

// Why the peer's certificate was refused, in the words OpenSSL uses for the same
// failures, so a report reads alike whichever transport met it.
std::string verify_failure_text(unsigned status, bool by_address) {
  if (status & GNUTLS_CERT_UNEXPECTED_OWNER)
    return by_address ? "IP address mismatch" : "Hostname mismatch";
  if (status & GNUTLS_CERT_SIGNER_NOT_FOUND) return "unable to get local issuer certificate";
  if (status & GNUTLS_CERT_EXPIRED) return "certificate has expired";
  if (status & GNUTLS_CERT_NOT_ACTIVATED) return "certificate is not yet valid";
  gnutls_datum_t text{};
  if (gnutls_certificate_verification_status_print(status, GNUTLS_CRT_X509, &text, 0) != 0)
    return "certificate verify failed";
  std::string s(reinterpret_cast<const char*>(text.data), text.size);
  gnutls_free(text.data);
  return s;
}

class QuicChannel {
 public:
  QuicChannel(asio::any_io_executor ex, const ChannelSettings& s)
      : socket_(ex),
        remote_(s.endpoint.address(), s.endpoint.port()),
        tls_name_(s.tls_name),
        credentials_(s.quic_credentials) {}

  ~QuicChannel() {
    if (conn_ != nullptr) {
      if (socket_.is_open() && ngtcp2_conn_get_handshake_completed(conn_)) say_goodbye();
      ngtcp2_conn_del(conn_);
    }
    if (session_ != nullptr) gnutls_deinit(session_);
  }
  QuicChannel(const QuicChannel&) = delete;
  QuicChannel& operator=(const QuicChannel&) = delete;

  asio::awaitable<std::optional<LookupError>> open(Deadline deadline) {
    asio::error_code ec;
    socket_.open(remote_.protocol(), ec);
    if (!ec) socket_.connect(remote_, ec);
    if (ec) co_return io_error(ec);
    if (auto failed = start_connection()) co_return failed;
    if (auto failed = co_await drive([this] { return handshake_done_; }, deadline)) {
      broken_ = true;
      co_return failed;
    }
    co_return std::nullopt;
  }

  asio::awaitable<Exchange> exchange(const Question& question, bool dnssec_ok, uint16_t,
                                     Deadline deadline) {
    got_bytes_ = false;
    int64_t stream = -1;
    if (ngtcp2_conn_open_bidi_stream(conn_, &stream, nullptr) != 0) {
      // No stream credit left, or the connection is closing: a fresh one will do.
      broken_ = true;
      co_return Exchange{other_error("QUIC: no stream available"), {}, {}};
    }
    stream_ = stream;
    outgoing_ = length_prefixed(question.to_wire(0, dnssec_ok));
    sent_ = 0;
    incoming_.clear();
    stream_done_ = false;
    stream_reset_ = false;
    Exchange result = co_await stream_exchange(question, deadline);
    stream_ = -1;
    // A connection that failed a lookup in any way, a timeout included, is not trusted
    // with the next one: a server that restarted answers nothing on it, ever.
    if (result.error) broken_ = true;
    co_return result;
  }

  bool broken() const { return broken_; }
  bool got_bytes() const { return got_bytes_; }

 private:
  // The current stream's query and its reply.
  asio::awaitable<Exchange> stream_exchange(const Question& question, Deadline deadline) {
    if (auto failed = co_await drive([this] { return stream_done_; }, deadline))
      co_return Exchange{std::move(failed), {}, {}};
    if (stream_reset_) co_return Exchange{other_error("QUIC stream reset"), {}, {}};
    if (incoming_.size() < 2 ||
        incoming_.size() != 2 + (static_cast<std::size_t>(incoming_[0]) << 8 | incoming_[1]))
      co_return Exchange{other_error("QUIC: reply is cut short"), {}, {}};
    std::vector<uint8_t> reply(incoming_.begin() + 2, incoming_.end());
    auto outcome = question.read_reply(reply.data(), reply.size(), 0);
    if (!outcome) co_return Exchange{other_error("reply does not match the query"), {}, {}};
    co_return Exchange{{}, std::move(reply), std::move(*outcome)};
  }

  std::optional<LookupError> start_connection() {
    gnutls_session_t session = nullptr;
    if (const int rv = gnutls_init(&session, GNUTLS_CLIENT | GNUTLS_NO_END_OF_EARLY_DATA); rv != 0)
      return gnutls_failure(rv);
    session_ = session;
    if (ngtcp2_crypto_gnutls_configure_client_session(session_) != 0 ||
        gnutls_priority_set_direct(session_, kPriorities, nullptr) != 0 ||
        gnutls_credentials_set(session_, GNUTLS_CRD_CERTIFICATE, credentials_.get()) != 0)
      return other_error("QUIC: TLS setup failed");
    const gnutls_datum_t alpn{reinterpret_cast<unsigned char*>(const_cast<char*>("doq")), 3};
    gnutls_alpn_set_protocols(session_, &alpn, 1, GNUTLS_ALPN_MANDATORY);
    asio::error_code ec;
    const auto address = asio::ip::make_address(tls_name_, ec);
    by_address_ = !ec;
    if (by_address_) {
      // An address text is checked against the certificate's IP SANs; it is never sent
      // as SNI.
      verify_name_ = address.to_string();
    } else {
      verify_name_ = tls_name_;
      gnutls_server_name_set(session_, GNUTLS_NAME_DNS, tls_name_.data(), tls_name_.size());
    }
    gnutls_session_set_verify_cert(session_, verify_name_.c_str(), 0);
    conn_ref_.get_conn = [](ngtcp2_crypto_conn_ref* ref) {
      return static_cast<QuicChannel*>(ref->user_data)->conn_;
    };
    conn_ref_.user_data = this;
    gnutls_session_set_ptr(session_, &conn_ref_);

    ngtcp2_callbacks callbacks{};
    callbacks.client_initial = ngtcp2_crypto_client_initial_cb;
    callbacks.recv_crypto_data = ngtcp2_crypto_recv_crypto_data_cb;
    callbacks.encrypt = ngtcp2_crypto_encrypt_cb;
    callbacks.decrypt = ngtcp2_crypto_decrypt_cb;
    callbacks.hp_mask = ngtcp2_crypto_hp_mask_cb;
    callbacks.recv_retry = ngtcp2_crypto_recv_retry_cb;
    callbacks.update_key = ngtcp2_crypto_update_key_cb;
    callbacks.delete_crypto_aead_ctx = ngtcp2_crypto_delete_crypto_aead_ctx_cb;
    callbacks.delete_crypto_cipher_ctx = ngtcp2_crypto_delete_crypto_cipher_ctx_cb;
    callbacks.get_path_challenge_data = ngtcp2_crypto_get_path_challenge_data_cb;
    callbacks.version_negotiation = ngtcp2_crypto_version_negotiation_cb;
    callbacks.rand = [](uint8_t* dest, size_t size, const ngtcp2_rand_ctx* ctx) {
      static_cast<QuicChannel*>(ctx->native_handle)->random_bytes(dest, size);
    };
    callbacks.get_new_connection_id = [](ngtcp2_conn*, ngtcp2_cid* cid, uint8_t* token, size_t size,
                                         void* self) {
      auto* channel = static_cast<QuicChannel*>(self);
      cid->datalen = size;
      const bool made = channel->random_bytes(cid->data, size) &&
                        channel->random_bytes(token, NGTCP2_STATELESS_RESET_TOKENLEN);
      return made ? 0 : NGTCP2_ERR_CALLBACK_FAILURE;
    };
    callbacks.handshake_completed = [](ngtcp2_conn*, void* self) {
      static_cast<QuicChannel*>(self)->handshake_done_ = true;
      return 0;
    };
    callbacks.recv_stream_data = on_stream_data;
    callbacks.stream_close = on_stream_close;

    ngtcp2_cid dcid, scid;
    dcid.datalen = 18;
    scid.datalen = 16;
    if (!random_bytes(dcid.data, dcid.datalen) || !random_bytes(scid.data, scid.datalen))
      return gnutls_failure(random_failure_);
    const auto local = socket_.local_endpoint(ec);
    if (ec) return io_error(ec);
    ngtcp2_path_storage_init(&path_, reinterpret_cast<const ngtcp2_sockaddr*>(local.data()),
                             static_cast<ngtcp2_socklen>(local.size()),
                             reinterpret_cast<const ngtcp2_sockaddr*>(remote_.data()),
                             static_cast<ngtcp2_socklen>(remote_.size()), nullptr);
    ngtcp2_settings settings;
    ngtcp2_settings_default(&settings);
    settings.initial_ts = now_ns();
    settings.rand_ctx.native_handle = this;
    ngtcp2_transport_params params;
    ngtcp2_transport_params_default(&params);
    params.initial_max_stream_data_bidi_local = 2 + 65535;
    params.initial_max_data = 1 << 20;
    params.initial_max_streams_bidi = 0;  // the server opens no streams in DoQ
    params.initial_max_streams_uni = 0;
    params.max_idle_timeout = 60ull * NGTCP2_SECONDS;
    if (const int rv =
            ngtcp2_conn_client_new(&conn_, &dcid, &scid, &path_.path, NGTCP2_PROTO_VER_V1,
                                   &callbacks, &settings, &params, nullptr, this);
        rv != 0)
      return connection_failure(rv);
    ngtcp2_conn_set_tls_native_handle(conn_, session_);
    return std::nullopt;
  }

  static int on_stream_data(ngtcp2_conn* conn, uint32_t flags, int64_t stream, uint64_t,
                            const uint8_t* data, size_t size, void* user, void*) {
    auto* self = static_cast<QuicChannel*>(user);
    // The stream's own window holds one reply and its length, and is never widened, so a
    // server cannot send more; the connection's window grows with what was consumed.
    ngtcp2_conn_extend_max_offset(conn, size);
    if (stream != self->stream_) return 0;  // a late reply to an abandoned lookup
    self->got_bytes_ = true;
    self->incoming_.insert(self->incoming_.end(), data, data + size);
    if (flags & NGTCP2_STREAM_DATA_FLAG_FIN) self->stream_done_ = true;
    return 0;
  }

  static int on_stream_close(ngtcp2_conn*, uint32_t, int64_t stream, uint64_t, void* user, void*) {
    auto* self = static_cast<QuicChannel*>(user);
    if (stream == self->stream_ && !self->stream_done_) {
      // The server's reset is its answer to this query: not one to send again.
      self->got_bytes_ = true;
      self->stream_done_ = true;
      self->stream_reset_ = true;
    }
    return 0;
  }

  // Random bytes from GnuTLS. Its failure is kept, and the connection fails with it once
  // ngtcp2 returns, because the callbacks that ask for random bytes cannot all report
  // it; the bytes are zero meanwhile.
  bool random_bytes(uint8_t* dest, size_t size) {
    const int rv = gnutls_rnd(GNUTLS_RND_RANDOM, dest, size);
    if (rv == 0) return true;
    std::memset(dest, 0, size);
    if (random_failure_ == 0) random_failure_ = rv;
    return false;
  }

  // The failure of the connection after an ngtcp2 error.
  LookupError connection_failure(int rv) const {
    if (random_failure_ != 0) return gnutls_failure(random_failure_);
    if (session_ != nullptr) {
      const unsigned status = gnutls_session_get_verify_cert_status(session_);
      if (status != 0) return other_error(verify_failure_text(status, by_address_));
    }
    if (rv == NGTCP2_ERR_HANDSHAKE_TIMEOUT) return timeout_error();
    if (rv == NGTCP2_ERR_IDLE_CLOSE) return other_error("QUIC connection idle");
    return other_error(std::string("QUIC: ") + ngtcp2_strerror(rv));
  }

  // Sends every packet the connection has ready, the current stream's data included.
  asio::awaitable<std::optional<LookupError>> send_pending() {
    std::array<uint8_t, NGTCP2_MAX_PMTUD_UDP_PAYLOAD_SIZE> packet;
    for (;;) {
      ngtcp2_ssize consumed = -1;
      ngtcp2_vec data{};
      uint32_t flags = NGTCP2_WRITE_STREAM_FLAG_NONE;
      const bool has_data = stream_ >= 0 && sent_ < outgoing_.size();
      if (has_data) {
        data.base = outgoing_.data() + sent_;
        data.len = outgoing_.size() - sent_;
        flags |= NGTCP2_WRITE_STREAM_FLAG_FIN;
      }
      ngtcp2_pkt_info info{};
      const ngtcp2_ssize n = ngtcp2_conn_writev_stream(
          conn_, &path_.path, &info, packet.data(), NGTCP2_MAX_UDP_PAYLOAD_SIZE, &consumed, flags,
          has_data ? stream_ : -1, has_data ? &data : nullptr, has_data ? 1 : 0, now_ns());
      if (n < 0) {
        if (n == NGTCP2_ERR_STREAM_DATA_BLOCKED || n == NGTCP2_ERR_STREAM_SHUT_WR) {
          // Wait for credit; other packets still go out.
          const ngtcp2_ssize m = ngtcp2_conn_writev_stream(
              conn_, &path_.path, &info, packet.data(), NGTCP2_MAX_UDP_PAYLOAD_SIZE, nullptr,
              NGTCP2_WRITE_STREAM_FLAG_NONE, -1, nullptr, 0, now_ns());
          if (m < 0) co_return connection_failure(static_cast<int>(m));
          if (m == 0) co_return std::nullopt;
          co_await send_datagram(packet.data(), static_cast<std::size_t>(m));
          co_return std::nullopt;
        }
        co_return connection_failure(static_cast<int>(n));
      }
      if (consumed > 0) sent_ += static_cast<std::size_t>(consumed);
      if (n == 0) co_return std::nullopt;
      co_await send_datagram(packet.data(), static_cast<std::size_t>(n));
    }
  }

  asio::awaitable<void> send_datagram(const uint8_t* data, std::size_t size) {
    asio::error_code ec;  // a lost datagram is the protocol's to recover
    co_await socket_.async_send(asio::buffer(data, size), redirect_error(use_awaitable, ec));
  }

  // Runs the connection until `done` holds, it fails or the deadline passes.
  template <typename Done>
  asio::awaitable<std::optional<LookupError>> drive(Done done, Deadline deadline) {
    std::array<uint8_t, 65536> buffer;
    for (;;) {
      if (auto failed = co_await send_pending()) co_return failed;
      if (random_failure_ != 0) co_return gnutls_failure(random_failure_);
      if (done()) co_return std::nullopt;
      const Deadline now = std::chrono::steady_clock::now();
      if (now >= deadline) co_return timeout_error();
      const ngtcp2_tstamp expiry = ngtcp2_conn_get_expiry(conn_);
      const Deadline wake = expiry == UINT64_MAX ? deadline : std::min(deadline, at_tstamp(expiry));
      asio::error_code ec;
      std::size_t n = 0;
      {
        Watchdog<asio::ip::udp::socket> watchdog(socket_, wake);
        n = co_await socket_.async_receive(asio::buffer(buffer), redirect_error(use_awaitable, ec));
        if (ec && watchdog.expired()) {
          if (std::chrono::steady_clock::now() >= deadline) co_return timeout_error();
          const int rv = ngtcp2_conn_handle_expiry(conn_, now_ns());
          if (rv != 0) co_return connection_failure(rv);
          continue;
        }
      }
      if (ec) co_return io_error(ec);
      ngtcp2_pkt_info info{};
      const int rv = ngtcp2_conn_read_pkt(conn_, &path_.path, &info, buffer.data(), n, now_ns());
      if (rv != 0) co_return connection_failure(rv);
    }
  }

  // Tells the server the connection is done with, best effort and without waiting.
  void say_goodbye() {
    std::array<uint8_t, NGTCP2_MAX_UDP_PAYLOAD_SIZE> packet;
    ngtcp2_connection_close_error error;
    ngtcp2_connection_close_error_default(&error);
    ngtcp2_pkt_info info{};
    const ngtcp2_ssize n = ngtcp2_conn_write_connection_close(
        conn_, &path_.path, &info, packet.data(), packet.size(), &error, now_ns());
    asio::error_code ignored;
    if (n > 0) socket_.send(asio::buffer(packet.data(), static_cast<std::size_t>(n)), 0, ignored);
  }

  asio::ip::udp::socket socket_;
  asio::ip::udp::endpoint remote_;
  std::string tls_name_;
  bool by_address_ = false;
  std::string verify_name_;
  std::shared_ptr<void> credentials_;  // gnutls_certificate_credentials_t, the resolver's
  gnutls_session_t session_ = nullptr;
  ngtcp2_crypto_conn_ref conn_ref_{};
  ngtcp2_conn* conn_ = nullptr;
  ngtcp2_path_storage path_{};
  bool handshake_done_ = false;
  int64_t stream_ = -1;
  std::vector<uint8_t> outgoing_;
  std::size_t sent_ = 0;
  std::vector<uint8_t> incoming_;
  bool stream_done_ = false;
  bool stream_reset_ = false;
  bool broken_ = false;
  bool got_bytes_ = false;
  int random_failure_ = 0;  // the first failure of gnutls_rnd
};

}  // namespace

std::shared_ptr<ResolverBase> make_quic_resolver(const ResolverSettings& settings,
                                                 std::string* why) {
  // The system trust store is read once per resolver, outside any lookup's time.
  gnutls_certificate_credentials_t raw = nullptr;
  if (const int rv = gnutls_certificate_allocate_credentials(&raw); rv != 0) {
    *why = std::string("QUIC: ") + gnutls_strerror(rv);
    return nullptr;
  }
  std::shared_ptr<void> credentials(raw, [](void* c) {
    gnutls_certificate_free_credentials(static_cast<gnutls_certificate_credentials_t>(c));
  });
  if (gnutls_certificate_set_x509_system_trust(raw) < 0) {
    *why = "QUIC: no system trust store";
    return nullptr;
  }
  return std::make_shared<ConnectionResolver<QuicChannel>>(settings, nullptr,
                                                           std::move(credentials));
}

}  // namespace qelv::dns
