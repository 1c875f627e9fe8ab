/*
 * Runs a lookup as a check of the name, one exchange by the transport and, once a trust anchor is
 * set, the validation of the reply; asio errors become lookup errors here.
 */
#include "dns/resolver_base.h"

#include <asio/ssl/error.hpp>

namespace qelv::dns {

ResolverBase::ResolverBase(const ResolverSettings& s)
    : settings_(s), server_(s.address, s.port), random_(std::random_device{}()) {}

void ResolverBase::set_trust_anchor(std::shared_ptr<const TrustAnchor> anchor) {
  anchor_ = std::move(anchor);
}

asio::awaitable<LookupResult> ResolverBase::lookup(std::string fqdn, uint16_t type) {
  LookupError bad_name;
  auto question = Question::make(fqdn, type, &bad_name);
  if (!question) co_return LookupResult{bad_name, {}, false};
  // A point in time, not a duration, so follow-up exchanges get only what is left: with a timeout
  // of 5000 ms and a first reply after 1200 ms, validation has 3800 ms.
  const Deadline deadline = std::chrono::steady_clock::now() + settings_.timeout;
  const bool validate = anchor_ != nullptr;
  Exchange ex = co_await exchange(*question, validate, deadline);
  if (ex.error) co_return LookupResult{ex.error, {}, false};
  if (!validate) co_return std::move(ex.outcome);
  co_return co_await validated_outcome(
      *question, ex.reply, *anchor_, key_cache_,
      [this, deadline](const Question& q) { return exchange(q, true, deadline); });
}

std::string error_text(const asio::error_code& ec) {
  // A TLS peer that closed without its close-notify; the words of asio's text would read
  // as a truncated DNS answer.
  if (ec == asio::ssl::error::stream_truncated) return "TLS connection cut";
  return ec.message();
}

LookupError io_error(const asio::error_code& ec) {
  // Tested before the general case, because Watchdog reports a cancellation its deadline caused as
  // timed_out.
  if (ec == asio::error::timed_out) return timeout_error();
  return other_error(error_text(ec));
}

}  // namespace qelv::dns
