// DNS over TLS: length-prefixed messages over one TLS connection, ALPN "dot".
#include "dns/connection_resolver.h"
#include "dns/framed_stream.h"
#include "dns/tls_connection.h"
#include "dns/transport_resolvers.h"

namespace qelv::dns {

namespace {

// Adapts one TLS connection to the channel interface ConnectionResolver is instantiated with. The
// stream state lives beside the connection, so what one exchange records there is still seen by
// the next.
class TlsChannel {
 public:
  // The TLS context is dereferenced here, so it must already be set. The settings are kept by
  // reference and must outlive the channel, since open() reads the endpoint and name from them
  // later.
  TlsChannel(asio::any_io_executor ex, const ChannelSettings& s)
      : connection_(ex, *s.tls), settings_(s) {}

  asio::awaitable<std::optional<LookupError>> open(Deadline deadline) {
    return connection_.open(settings_.endpoint, settings_.tls_name, deadline);
  }

  asio::awaitable<Exchange> exchange(const Question& question, bool dnssec_ok, uint16_t id,
                                     Deadline deadline) {
    return framed_exchange(connection_.stream(), connection_.socket(), question, dnssec_ok, id,
                           deadline, state_);
  }

  bool broken() const { return state_.broken; }
  bool got_bytes() const { return state_.got_bytes; }

 private:
  TlsConnection connection_;
  const ChannelSettings& settings_;
  StreamState state_;
};

}  // namespace

std::shared_ptr<ResolverBase> make_tls_resolver(const ResolverSettings& settings,
                                                std::string* why) {
  auto context = make_tls_client_context("dot", why);
  // The reason is already in `why`, written by the context builder.
  if (!context) return nullptr;
  return std::make_shared<ConnectionResolver<TlsChannel>>(settings, std::move(context));
}

}  // namespace qelv::dns
