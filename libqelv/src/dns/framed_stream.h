// DNS messages over a byte stream (TCP, TLS): each one after its two-byte length.
#pragma once

#include <array>
#include <asio/read.hpp>
#include <asio/redirect_error.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>
#include <cstdint>
#include <vector>

#include "dns/exchange.h"
#include "dns/message.h"
#include "dns/resolver_base.h"

namespace qelv::dns {

std::vector<uint8_t> length_prefixed(const std::vector<uint8_t>& message);

// The state a channel keeps about its stream between exchanges.
struct StreamState {
  bool broken = false;     // an I/O failure: the connection must not be used again
  bool got_bytes = false;  // the server sent something during the last exchange
};

// Sends the query and reads messages until the reply with our id arrives or the deadline
// passes; `socket` is the stream's lowest layer.
template <typename Stream, typename Socket>
asio::awaitable<Exchange> framed_exchange(Stream& stream, Socket& socket, const Question& question,
                                          bool dnssec_ok, uint16_t id, Deadline deadline,
                                          StreamState& state) {
  using asio::redirect_error;
  using asio::use_awaitable;
  Watchdog<Socket> watchdog(socket, deadline);
  asio::error_code ec;
  state.got_bytes = false;
  const std::vector<uint8_t> framed = length_prefixed(question.to_wire(id, dnssec_ok));
  co_await asio::async_write(stream, asio::buffer(framed), redirect_error(use_awaitable, ec));
  std::vector<uint8_t> reply;
  while (!ec) {
    std::array<uint8_t, 2> length;
    co_await asio::async_read(stream, asio::buffer(length), redirect_error(use_awaitable, ec));
    if (ec) break;
    state.got_bytes = true;
    reply.resize(static_cast<std::size_t>(length[0]) << 8 | length[1]);
    co_await asio::async_read(stream, asio::buffer(reply), redirect_error(use_awaitable, ec));
    if (ec) break;
    if (auto outcome = question.read_reply(reply.data(), reply.size(), id))
      co_return Exchange{{}, std::move(reply), std::move(*outcome)};
  }
  state.broken = true;
  co_return Exchange{io_error(watchdog.reported(ec)), {}, {}};
}

}  // namespace qelv::dns
