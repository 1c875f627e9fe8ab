// Every deadline of the lookups on one io_context (one per DNS worker), served by one timer
// that lives as long as the context. A lookup that ends in time costs no timer operation:
// the timer keeps waiting for the earliest deadline it was given, and when it fires it
// acts on every watch that has passed by then and waits again for the earliest one left.
// It is re-armed only for a deadline earlier than the one it waits for. Used from the
// io_context's one thread only.
#pragma once

#include <asio/any_io_executor.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/execution_context.hpp>
#include <asio/steady_timer.hpp>
#include <cstdint>
#include <optional>

#include "dns/exchange.h"

namespace qelv::dns {

class Deadlines final : public asio::execution_context::service {
 public:
  static inline asio::execution_context::id id;

  explicit Deadlines(asio::execution_context& context);

  // The service of the context `executor` belongs to.
  static Deadlines& of(const asio::any_io_executor& executor);

  // A deadline and what happens when it passes; it counts from construction to
  // destruction, and its action runs at most once.
  class Watch {
   public:
    Watch(Deadlines& owner, Deadline at);
    virtual ~Watch();
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;
    bool expired() const { return expired_; }

   protected:
    Deadlines& owner() const { return owner_; }

   private:
    friend class Deadlines;
    virtual void on_expiry() = 0;
    Deadlines& owner_;
    Deadline at_;
    bool expired_ = false;
    Watch* prev_ = nullptr;
    Watch* next_ = nullptr;
  };

  // The slot the thread of execution that awaits guarded queries is spawned with (one such
  // thread per context at a time), and the cancellation that ends what it awaits.
  asio::cancellation_slot guard_slot() { return guard_.slot(); }
  void cancel_guarded() { guard_.emit(asio::cancellation_type::terminal); }

 private:
  void shutdown() override;
  void add(Watch& watch);
  void remove(Watch& watch);
  void arm(Deadline at);
  void on_timer(uint64_t generation);

  std::optional<asio::steady_timer> timer_;
  bool armed_ = false;
  Deadline armed_at_{};
  uint64_t generation_ = 0;  // of the wait in progress; an older wait's end is stale
  bool shut_down_ = false;
  Watch* watches_ = nullptr;
  asio::cancellation_signal guard_;
};

}  // namespace qelv::dns
