#include "net/engine/tracer.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <unordered_map>

#include "net/engine/channel.h"
#include "net/engine/socket_util.h"

namespace qelv::net {

namespace {

using Clock = std::chrono::steady_clock;

// A probe identity of its own for every tracer of the process (and, through the process
// id, apart from other processes), so that tracers sharing a raw socket's view of every
// reply each keep only theirs. The low six bits stay free for Dublin's flow numbers.
uint16_t derive_identity(uint16_t configured) {
  if (configured != 0) return configured;
  static std::atomic<uint32_t> next{0};
  const uint32_t n = next.fetch_add(1, std::memory_order_relaxed);
  uint32_t mixed = (static_cast<uint32_t>(getpid()) * 2654435761u) ^ (n * 40503u);
  mixed ^= mixed >> 16;
  const auto identity = static_cast<uint16_t>(mixed & 0xFFC0);
  return identity == 0 ? 0x40 : identity;
}

class RoundTracer : public Tracer {
 public:
  explicit RoundTracer(const TracerSettings& s)
      : s_(s),
        identity_(derive_identity(s.trace_identifier)),
        flows_(s.strategy == Strategy::dublin ? s.flows : 1),
        next_sequence_(s.initial_sequence) {
    const std::size_t minimum = min_packet_size(s.protocol, !s.target.is_v4());
    const std::size_t size = s.packet_size == 0 ? minimum : s.packet_size;
    const std::size_t headers =
        (s.target.is_v4() ? 20 : 40) + (s.protocol == Protocol::tcp ? 20 : 8);
    payload_size_ = size - headers;
  }

  std::error_code run(const RoundFunction& on_round, StopSignal& ending) override {
    channel_ = make_channel(s_, identity_);
    if (auto e = channel_->open()) return e;
    const int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) return {errno, std::system_category()};
    wake_ = Fd(wake);
    auto subscription = ending.subscribe([fd = wake_.get()] {
      const uint64_t one = 1;
      (void)!::write(fd, &one, sizeof one);
    });
    for (uint32_t rounds = 0; s_.max_rounds == 0 || rounds < s_.max_rounds; ++rounds) {
      if (ending.is_set()) return {};
      const auto start = Clock::now();
      Round round;
      if (!run_round(round, start, ending)) return {};
      on_round(round);
      const bool last = s_.max_rounds != 0 && rounds + 1 == s_.max_rounds;
      if (!last && !wait_until(start + s_.min_round_duration, ending)) return {};
    }
    return {};
  }

 private:
  ProbeWire wire_for(const Probe& probe) const {
    ProbeWire wire;
    wire.sequence = probe.sequence;
    wire.flow = probe.flow;
    wire.ttl = probe.ttl;
    wire.identity = identity_;
    wire.payload_size = payload_size_;
    ProbeFields& f = wire.fields;
    f.protocol = s_.protocol;
    f.destination = s_.target;
    f.icmp_id = static_cast<uint16_t>(identity_ ^ probe.flow);
    f.icmp_sequence = probe.sequence;
    // The port that is not fixed: classic moves it with every probe, Paris keeps it, and
    // Dublin gives each flow its own.
    const uint16_t moving = s_.strategy == Strategy::classic ? probe.sequence
                            : s_.strategy == Strategy::paris
                                ? s_.initial_sequence
                                : static_cast<uint16_t>(s_.initial_sequence + probe.flow);
    if (s_.ports.destination) {
      f.destination_port = *s_.ports.destination;
      f.source_port = s_.ports.source.value_or(moving);
    } else {
      f.source_port = s_.ports.source.value_or(0);
      f.destination_port = moving;
    }
    f.udp_checksum = static_cast<uint16_t>(probe.sequence + identity_);
    f.tcp_sequence = uint32_t{identity_} << 16 | probe.sequence;
    return wire;
  }

  // The sequence of our probe that `probe` (as a reply gives it back) stands for.
  std::optional<uint16_t> match(const ProbeFields& f) const {
    if (f.protocol != s_.protocol || f.destination != s_.target) return std::nullopt;
    uint16_t sequence = 0;
    switch (s_.protocol) {
      case Protocol::icmp:
        if ((f.icmp_id ^ identity_) >= flows_) return std::nullopt;
        sequence = f.icmp_sequence;
        break;
      case Protocol::udp:
        if (f.has_udp_payload) {
          if (f.payload_identity != identity_) return std::nullopt;
          sequence = f.payload_sequence;
        } else {
          sequence = static_cast<uint16_t>(f.udp_checksum - identity_);
        }
        break;
      case Protocol::tcp:
        if ((f.tcp_sequence >> 16) != identity_) return std::nullopt;
        sequence = static_cast<uint16_t>(f.tcp_sequence);
        break;
    }
    const auto it = wires_.find(sequence);
    if (it == wires_.end()) return std::nullopt;
    const ProbeFields& sent = it->second.fields;
    if (s_.protocol == Protocol::icmp) {
      if (sent.icmp_id != f.icmp_id && s_.privilege == PrivilegeMode::privileged)
        return std::nullopt;
    } else if (sent.source_port != f.source_port || sent.destination_port != f.destination_port) {
      return std::nullopt;
    }
    return sequence;
  }

  // Sends and collects one round; false when `ending` cut it short.
  bool run_round(Round& round, Clock::time_point start, StopSignal& ending) {
    for (unsigned ttl = s_.first_ttl; ttl <= s_.max_ttl; ++ttl)
      for (uint32_t flow = 0; flow < flows_; ++flow) {
        Probe probe;
        probe.ttl = static_cast<uint8_t>(ttl);
        probe.flow = static_cast<uint16_t>(flow);
        probe.sequence = next_sequence_++;
        round.probes.push_back(probe);
      }
    wires_.clear();
    // What arrived between rounds answers nothing of this round; reading it first also
    // makes room, as a raw socket meanwhile queues every ICMP message of the host.
    channel_->read([](const Arrival&) {});
    std::unordered_map<uint16_t, std::size_t> index;
    std::vector<Clock::time_point> sent_at(round.probes.size());
    std::vector<bool> open(round.probes.size(), false);
    // The lowest TTL at which each flow reached the target; later TTLs are skipped.
    std::vector<unsigned> reach(flows_, 256);
    // A probe holds one of the slots in flight until answered or past its wait; a reply
    // that comes later still counts until the round ends.
    std::size_t next = 0, in_flight = 0, awaiting = 0;
    const auto deadline = start + s_.max_round_duration;
    const auto wait_for_reply = s_.protocol == Protocol::tcp
                                    ? std::min(s_.grace_period, s_.tcp_connect_timeout)
                                    : s_.grace_period;
    auto close = [&](std::size_t i) {
      open[i] = false;
      --in_flight;
      channel_->done(round.probes[i].sequence);
    };
    // Each pass sends what may go, waits for replies, reads them, and only then gives up
    // on the probes past their wait: a thread that was kept off the processor still
    // takes the replies that arrived meanwhile.
    for (;;) {
      while (next < round.probes.size() && in_flight < s_.max_inflight) {
        Probe& probe = round.probes[next];
        if (probe.ttl > reach[probe.flow]) {
          probe.status = ProbeStatus::skipped;
          ++next;
          continue;
        }
        ProbeWire wire = wire_for(probe);
        if (channel_->busy(wire)) break;
        sent_at[next] = Clock::now();
        if (channel_->send(wire)) {
          probe.sent = wire.sent;
          probe.status = ProbeStatus::awaiting;
          wires_[probe.sequence] = wire;
          index[probe.sequence] = next;
          open[next] = true;
          ++in_flight;
          ++awaiting;
        } else {
          probe.status = ProbeStatus::failed;
        }
        ++next;
      }
      std::vector<pollfd> fds{{wake_.get(), POLLIN, 0}};
      channel_->poll_fds(fds);
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      const int timeout = static_cast<int>(std::clamp<int64_t>(
          std::min<int64_t>(left.count() + 1, s_.read_timeout.count()), 0, 1000));
      poll(fds.data(), fds.size(), timeout);
      if (ending.is_set()) return false;
      channel_->read([&](const Arrival& arrival) {
        const auto sequence = arrival.sequence ? arrival.sequence : match(arrival.probe);
        if (!sequence) return;
        const auto at = index.find(*sequence);
        if (at == index.end()) return;
        Probe& probe = round.probes[at->second];
        if (probe.status != ProbeStatus::awaiting) return;
        probe.status = ProbeStatus::complete;
        --awaiting;
        probe.host = arrival.from;
        probe.received = arrival.received;
        if (open[at->second]) close(at->second);
        if (arrival.final_answer || arrival.from == s_.target)
          reach[probe.flow] = std::min<unsigned>(reach[probe.flow], probe.ttl);
      });
      const auto now = Clock::now();
      for (std::size_t i = 0; i < round.probes.size(); ++i)
        if (open[i] && now - sent_at[i] >= wait_for_reply) close(i);
      if ((next == round.probes.size() && awaiting == 0) || now >= deadline) break;
    }
    for (std::size_t i = 0; i < round.probes.size(); ++i)
      if (open[i]) close(i);
    return true;
  }

  // Sleeps until `until`; false when `ending` woke it.
  bool wait_until(Clock::time_point until, StopSignal& ending) {
    for (;;) {
      if (ending.is_set()) return false;
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
      if (left <= 0) return true;
      pollfd wake{wake_.get(), POLLIN, 0};
      poll(&wake, 1, static_cast<int>(std::min<int64_t>(left, 1000)));
    }
  }

  TracerSettings s_;
  uint16_t identity_;
  uint32_t flows_;
  uint16_t next_sequence_;
  std::size_t payload_size_ = 0;
  std::unique_ptr<Channel> channel_;
  Fd wake_;
  std::unordered_map<uint16_t, ProbeWire> wires_;
};

}  // namespace

std::unique_ptr<Tracer> build_tracer(const TracerSettings& settings) {
  if (settings_fault(settings) != nullptr) return nullptr;
  return std::make_unique<RoundTracer>(settings);
}

}  // namespace qelv::net
