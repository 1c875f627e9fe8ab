// DNS over HTTPS: one HTTP/2 session (nghttp2) over one TLS connection, ALPN "h2"; each
// query is a POST of application/dns-message to "/dns-query" on a stream of its own,
// with message id 0 as HTTP caches prefer.
#include <nghttp2/nghttp2.h>

#include <algorithm>
#include <array>
#include <asio/redirect_error.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>
#include <cstring>
#include <map>

#include "dns/connection_resolver.h"
#include "dns/tls_connection.h"
#include "dns/transport_resolvers.h"

namespace qelv::dns {

namespace {

// The largest size a two-byte length can express, so a body over HTTP may be no longer than a
// message over TCP or TLS.
constexpr std::size_t kMaxReply = 65535;

// What the callbacks gather about one request's stream while exchange() waits. Status stays 0
// until a status header arrives, and reset_code stays 0 when the stream ends normally.
struct StreamOutcome {
  int status = 0;
  std::vector<uint8_t> body;
  bool closed = false;
  bool heard = false;  // the server sent a frame on this stream
  uint32_t reset_code = 0;
};

// A channel that runs one exchange at a time: body_ and body_sent_ hold a single request. open()
// must succeed before exchange(), which drives the session by hand: flush() writes what nghttp2
// has queued, received bytes are fed back in, and the static callbacks record the results in
// streams_.
class HttpsChannel {
 public:
  HttpsChannel(asio::any_io_executor ex, const ChannelSettings& s)
      : connection_(ex, *s.tls), settings_(s) {}
  // The session is still null when open() failed before creating it.
  ~HttpsChannel() {
    if (session_ != nullptr) nghttp2_session_del(session_);
  }
  // The session holds this object's address as its user data, so a copy would leave the callbacks
  // pointing at the wrong channel.
  HttpsChannel(const HttpsChannel&) = delete;
  HttpsChannel& operator=(const HttpsChannel&) = delete;

  asio::awaitable<std::optional<LookupError>> open(Deadline deadline) {
    if (auto failed = co_await connection_.open(settings_.endpoint, settings_.tls_name, deadline))
      co_return failed;
    if (connection_.alpn_selected() != "h2") co_return other_error("server offers no HTTP/2");
    nghttp2_session_callbacks* callbacks = nullptr;
    if (const int rv = nghttp2_session_callbacks_new(&callbacks); rv != 0)
      co_return other_error(nghttp2_strerror(rv));
    nghttp2_session_callbacks_set_on_header_callback(callbacks, on_header);
    nghttp2_session_callbacks_set_on_data_chunk_recv_callback(callbacks, on_data);
    nghttp2_session_callbacks_set_on_stream_close_callback(callbacks, on_close);
    int rv = nghttp2_session_client_new(&session_, callbacks, this);
    // The session keeps its own copy of the callback table, so the table can go whether or not the
    // session was created.
    nghttp2_session_callbacks_del(callbacks);
    if (rv != 0) co_return other_error(nghttp2_strerror(rv));
    // Without its SETTINGS frame the session would open with a protocol error.
    const nghttp2_settings_entry no_push{NGHTTP2_SETTINGS_ENABLE_PUSH, 0};
    rv = nghttp2_submit_settings(session_, NGHTTP2_FLAG_NONE, &no_push, 1);
    if (rv != 0) co_return other_error(nghttp2_strerror(rv));
    co_return std::nullopt;  // the settings go out with the first request
  }

  // The id argument is ignored, since the query is written and its reply matched with id 0.
  // Failures of the connection or session set broken_; a bad status or an unmatched reply fails
  // only this lookup and leaves the session usable.
  asio::awaitable<Exchange> exchange(const Question& question, bool dnssec_ok, uint16_t,
                                     Deadline deadline) {
    Watchdog<asio::ip::tcp::socket> watchdog(connection_.socket(), deadline);
    got_bytes_ = false;
    body_ = question.to_wire(0, dnssec_ok);
    body_sent_ = 0;
    const int32_t stream = submit();
    if (stream < 0) {
      broken_ = true;
      co_return Exchange{other_error(nghttp2_strerror(stream)), {}, {}};
    }
    // Submitting only queues the request, so the entry exists before any callback can look for it.
    // Map nodes do not move, so the reference holds until the erase below.
    StreamOutcome& outcome = streams_[stream];
    std::array<uint8_t, 16384> buffer;
    asio::error_code ec;
    while (!outcome.closed) {
      if (auto failed = co_await flush(watchdog)) {
        broken_ = true;
        co_return Exchange{std::move(failed), {}, {}};
      }
      // Sending can itself close the stream, for instance when the reply was already complete
      // before our last frame went out. Reading then could wait until the deadline for nothing.
      if (outcome.closed) break;
      if (nghttp2_session_want_read(session_) == 0) {
        broken_ = true;
        co_return Exchange{other_error("HTTP/2 session ended"), {}, {}};
      }
      const std::size_t n = co_await connection_.stream().async_read_some(
          asio::buffer(buffer), asio::redirect_error(asio::use_awaitable, ec));
      if (ec) {
        broken_ = true;
        // Only frames on this request's stream count; session frames such as SETTINGS do not show
        // that the server answered this query.
        got_bytes_ = outcome.heard;
        co_return Exchange{io_error(watchdog.reported(ec)), {}, {}};
      }
      // Runs the callbacks below for the frames in these bytes, which may fill in or close the
      // outcome.
      const ssize_t used = nghttp2_session_mem_recv(session_, buffer.data(), n);
      got_bytes_ = outcome.heard;
      if (used < 0) {
        broken_ = true;
        co_return Exchange{other_error(nghttp2_strerror(static_cast<int>(used))), {}, {}};
      }
    }
    // Frames the session still owes (acknowledgements, window updates) go out with the
    // next request, outside this lookup's time.
    StreamOutcome done = std::move(outcome);
    streams_.erase(stream);
    // Checked before the status, as a stream may be reset after a 200 header and part of the body.
    if (done.reset_code != 0) {
      // Refused before the server looked at it, as on a session it is closing.
      if (done.reset_code == NGHTTP2_REFUSED_STREAM) broken_ = true;
      co_return Exchange{other_error("HTTP/2 stream reset"), {}, {}};
    }
    if (done.status != 200)
      co_return Exchange{other_error("HTTP status " + std::to_string(done.status)), {}, {}};
    auto said = question.read_reply(done.body.data(), done.body.size(), 0);
    if (!said) co_return Exchange{other_error("reply does not match the query"), {}, {}};
    co_return Exchange{{}, std::move(done.body), std::move(*said)};
  }

  bool broken() const { return broken_; }
  bool got_bytes() const { return got_bytes_; }

 private:
  int32_t submit() {
    std::string authority = settings_.tls_name;
    // A name with colons is an IPv6 literal, which needs brackets so that its colons are not taken
    // for a port separator.
    if (authority.find(':') != std::string::npos) authority = "[" + authority + "]";
    const std::string length = std::to_string(body_.size());
    // The casts only satisfy nghttp2's non-const fields. With no flags set, nghttp2 copies names
    // and values at submission, so the local strings may end with this function.
    auto header = [](const char* name, const std::string& value) {
      return nghttp2_nv{reinterpret_cast<uint8_t*>(const_cast<char*>(name)),
                        reinterpret_cast<uint8_t*>(const_cast<char*>(value.c_str())),
                        std::strlen(name), value.size(), NGHTTP2_NV_FLAG_NONE};
    };
    static const std::string post = "POST", https = "https", path = "/dns-query",
                             type = "application/dns-message";
    // HTTP/2 requires the names starting with a colon to come before the ordinary headers.
    const nghttp2_nv headers[] = {header(":method", post),         header(":scheme", https),
                                  header(":authority", authority), header(":path", path),
                                  header("content-type", type),    header("accept", type),
                                  header("content-length", length)};
    nghttp2_data_provider provider;
    // The body is not copied here: read_body pulls it from body_ during a later flush(), so body_
    // must stay unchanged until then.
    provider.source.ptr = this;
    provider.read_callback = read_body;
    return nghttp2_submit_request(session_, nullptr, headers, std::size(headers), &provider,
                                  nullptr);
  }

  // Sends whatever the session has queued; nullopt on success.
  asio::awaitable<std::optional<LookupError>> flush(
      const Watchdog<asio::ip::tcp::socket>& watchdog) {
    std::vector<uint8_t> out;
    for (;;) {
      const uint8_t* data = nullptr;
      const ssize_t n = nghttp2_session_mem_send(session_, &data);
      if (n < 0) co_return other_error(nghttp2_strerror(static_cast<int>(n)));
      if (n == 0) break;
      // nghttp2's pointer is valid only until the next send call, so the pieces are collected and
      // written together.
      out.insert(out.end(), data, data + n);
    }
    if (out.empty()) co_return std::nullopt;
    asio::error_code ec;
    co_await asio::async_write(connection_.stream(), asio::buffer(out),
                               asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return io_error(watchdog.reported(ec));
    co_return std::nullopt;
  }

  static HttpsChannel& self(void* user_data) { return *static_cast<HttpsChannel*>(user_data); }

  StreamOutcome* stream_outcome(int32_t stream) {
    auto it = streams_.find(stream);
    return it == streams_.end() ? nullptr : &it->second;
  }

  // Called as often as the body needs. A 40-byte query with room for 16384 goes out in one call,
  // which also sets the end flag that finishes the request.
  static ssize_t read_body(nghttp2_session*, int32_t, uint8_t* buf, size_t length, uint32_t* flags,
                           nghttp2_data_source*, void* user_data) {
    HttpsChannel& c = self(user_data);
    const std::size_t n = std::min(length, c.body_.size() - c.body_sent_);
    std::memcpy(buf, c.body_.data() + c.body_sent_, n);
    c.body_sent_ += n;
    if (c.body_sent_ == c.body_.size()) *flags |= NGHTTP2_DATA_FLAG_EOF;
    return static_cast<ssize_t>(n);
  }

  static int on_header(nghttp2_session*, const nghttp2_frame* frame, const uint8_t* name,
                       size_t namelen, const uint8_t* value, size_t valuelen, uint8_t,
                       void* user_data) {
    StreamOutcome* s = self(user_data).stream_outcome(frame->hd.stream_id);
    // Frames for a stream no longer in the map are ignored without failing the session.
    if (s == nullptr) return 0;
    s->heard = true;
    if (std::string_view(reinterpret_cast<const char*>(name), namelen) == ":status")
      s->status = std::atoi(std::string(reinterpret_cast<const char*>(value), valuelen).c_str());
    return 0;
  }

  static int on_data(nghttp2_session*, uint8_t, int32_t stream, const uint8_t* data, size_t len,
                     void* user_data) {
    StreamOutcome* s = self(user_data).stream_outcome(stream);
    if (s == nullptr) return 0;
    s->heard = true;
    // With 65000 bytes held, 535 more fit and 536 do not. The failure ends the whole session: the
    // receive call returns an error and exchange() marks the channel broken.
    if (s->body.size() + len > kMaxReply) return NGHTTP2_ERR_CALLBACK_FAILURE;
    s->body.insert(s->body.end(), data, data + len);
    return 0;
  }

  // Ends the loop in exchange(), for a normal end (code 0) and a reset alike.
  static int on_close(nghttp2_session*, int32_t stream, uint32_t error_code, void* user_data) {
    StreamOutcome* s = self(user_data).stream_outcome(stream);
    if (s == nullptr) return 0;
    s->closed = true;
    s->reset_code = error_code;
    return 0;
  }

  TlsConnection connection_;
  // A reference, so the settings must outlive the channel.
  const ChannelSettings& settings_;
  nghttp2_session* session_ = nullptr;
  std::map<int32_t, StreamOutcome> streams_;
  std::vector<uint8_t> body_;
  std::size_t body_sent_ = 0;
  bool broken_ = false;
  bool got_bytes_ = false;
};

}  // namespace

std::shared_ptr<ResolverBase> make_https_resolver(const ResolverSettings& settings,
                                                  std::string* why) {
  auto context = make_tls_client_context("h2", why);
  if (!context) return nullptr;
  return std::make_shared<ConnectionResolver<HttpsChannel>>(settings, std::move(context));
}

}  // namespace qelv::dns
