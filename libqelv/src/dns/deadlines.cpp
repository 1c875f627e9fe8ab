#include "dns/deadlines.h"

#include <asio/execution/context.hpp>
#include <asio/query.hpp>

namespace qelv::dns {

Deadlines::Deadlines(asio::execution_context& context)
    : asio::execution_context::service(context) {}

Deadlines& Deadlines::of(const asio::any_io_executor& executor) {
  auto& deadlines = asio::use_service<Deadlines>(asio::query(executor, asio::execution::context));
  if (!deadlines.timer_ && !deadlines.shut_down_) deadlines.timer_.emplace(executor);
  return deadlines;
}

Deadlines::Watch::Watch(Deadlines& owner, Deadline at) : owner_(owner), at_(at) {
  owner_.add(*this);
}

Deadlines::Watch::~Watch() { owner_.remove(*this); }

void Deadlines::shutdown() {
  // The timer goes while the timer service it uses still exists; its pending wait is
  // destroyed with the context's other handlers.
  shut_down_ = true;
  timer_.reset();
}

void Deadlines::add(Watch& watch) {
  watch.next_ = watches_;
  if (watches_ != nullptr) watches_->prev_ = &watch;
  watches_ = &watch;
  if (!armed_ || watch.at_ < armed_at_) arm(watch.at_);
}

void Deadlines::remove(Watch& watch) {
  // The timer is left waiting: it costs nothing until it fires, and then only a look.
  if (watch.prev_ != nullptr)
    watch.prev_->next_ = watch.next_;
  else
    watches_ = watch.next_;
  if (watch.next_ != nullptr) watch.next_->prev_ = watch.prev_;
  watch.prev_ = watch.next_ = nullptr;
}

void Deadlines::arm(Deadline at) {
  if (!timer_) return;  // shut down
  armed_ = true;
  armed_at_ = at;
  const uint64_t generation = ++generation_;
  timer_->expires_at(at);
  timer_->async_wait([this, generation](asio::error_code ec) {
    if (!ec) on_timer(generation);
  });
}

void Deadlines::on_timer(uint64_t generation) {
  if (generation != generation_) return;
  armed_ = false;
  const Deadline now = std::chrono::steady_clock::now();
  // An action may end other watches; the walk starts over after each one.
  for (bool acted = true; acted;) {
    acted = false;
    for (Watch* w = watches_; w != nullptr; w = w->next_)
      if (!w->expired_ && w->at_ <= now) {
        w->expired_ = true;
        w->on_expiry();
        acted = true;
        break;
      }
  }
  const Watch* earliest = nullptr;
  for (const Watch* w = watches_; w != nullptr; w = w->next_)
    if (!w->expired_ && (earliest == nullptr || w->at_ < earliest->at_)) earliest = w;
  if (earliest != nullptr) arm(earliest->at_);
}

}  // namespace qelv::dns
