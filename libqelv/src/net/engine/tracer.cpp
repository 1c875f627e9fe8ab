#include "net/engine/tracer.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <unordered_map>

#include "net/engine/channel.h"
#include "net/engine/probe_identity.h"
#include "net/engine/socket_util.h"

namespace qelv::net {

namespace {

using Clock = std::chrono::steady_clock;

class RoundTracer : public Tracer {
 public:
  explicit RoundTracer(const TracerSettings& s)
      : s_(s),
        flows_(s.strategy == Strategy::dublin ? s.flows : 1),
        next_sequence_(s.initial_sequence) {
    const std::size_t minimum = min_packet_size(s.protocol, s.strategy, !s.target.is_v4());
    const std::size_t size = s.packet_size == 0 ? minimum : s.packet_size;
    const std::size_t headers =
        (s.target.is_v4() ? 20 : 40) + (s.protocol == Protocol::tcp ? 20 : 8);
    payload_size_ = size - headers;
  }

  std::error_code run(const RoundFunction& on_round, StopSignal& ending) override {
    // The identity is the tracer's while it runs; one of the caller's own may be shared
    // with other tracers, but no derived one overlaps it meanwhile.
    std::optional<ProbeIdentity> identity = s_.trace_identifier != 0
                                                ? ProbeIdentity::share(s_.trace_identifier, flows_)
                                                : ProbeIdentity::take(flows_);
    if (!identity) return std::make_error_code(std::errc::resource_unavailable_try_again);
    identity_ = identity->first();
    const std::error_code result = run_rounds(on_round, ending);
    // Its sockets go before the identity does: a ping socket holds its echo id.
    channel_.reset();
    return result;
  }

 private:
  std::error_code run_rounds(const RoundFunction& on_round, StopSignal& ending) {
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
    // The flow's echo id as its sum: the flows of a tracer then differ in the checksum,
    // which balancers hash with the type and code.
    if (s_.strategy != Strategy::classic) wire.icmp_sum = f.icmp_id;
    // The port that is not fixed: classic moves it with every probe, Paris keeps it, and
    // Dublin gives each flow its own. A destination port counts from the initial
    // sequence, a source port from the tracer's identity.
    const uint16_t step = s_.strategy == Strategy::classic
                              ? static_cast<uint16_t>(probe.sequence - s_.initial_sequence)
                          : s_.strategy == Strategy::paris ? uint16_t{0}
                                                           : probe.flow;
    if (s_.ports.destination) {
      f.destination_port = *s_.ports.destination;
      f.source_port = s_.ports.source.value_or(source_port(step));
    } else {
      f.source_port = s_.ports.source.value_or(0);
      f.destination_port = static_cast<uint16_t>(s_.initial_sequence + step);
    }
    f.udp_checksum = static_cast<uint16_t>(probe.sequence + identity_);
    f.tcp_sequence = uint32_t{identity_} << 16 | probe.sequence;
    return wire;
  }

  // A moving source port, `step` from the tracer's identity and kept above the
  // well-known ports. Tracers of the host thus send from ports of their own (the
  // process's table keeps a taken identity far from the others'): with ports alike, the
  // target's half-open connection of one tracer's SYN would answer another's SYN with a
  // bare acknowledgement, leaving that probe unanswered.
  uint16_t source_port(uint16_t step) const {
    constexpr uint32_t span = 65536 - kLowestIdentity;
    return static_cast<uint16_t>(kLowestIdentity +
                                 (identity_ + step + span - kLowestIdentity) % span);
  }

  // The sequence of our probe that `f` (as a reply gives it back) stands for.
  std::optional<uint16_t> match(const ProbeFields& f) const {
    if (f.protocol != s_.protocol || f.destination != s_.target) return std::nullopt;
    if (f.tcp_answer == TcpAnswer::reset_without_ack) return match_by_ports(f);
    const auto sequence = named_sequence(f);
    if (!sequence) return std::nullopt;
    const auto it = wires_.find(*sequence);
    if (it == wires_.end() || !could_cause(it->second, f)) return std::nullopt;
    return sequence;
  }

  // The sequence of ours that a reply names, by the identity it carries.
  std::optional<uint16_t> named_sequence(const ProbeFields& f) const {
    switch (s_.protocol) {
      case Protocol::icmp:
        if ((f.icmp_id ^ identity_) >= flows_) return std::nullopt;
        return f.icmp_sequence;
      case Protocol::udp:
        if (!f.has_payload_head) return static_cast<uint16_t>(f.udp_checksum - identity_);
        if (f.payload_identity != identity_) return std::nullopt;
        return f.payload_sequence;
      case Protocol::tcp:
        break;
    }
    // A quote holds the SYN's sequence number; an answer acknowledges the SYN, and a reset
    // the SYN's data as well (every probe of the tracer carries as much).
    uint32_t number = f.tcp_sequence;
    if (f.tcp_answer == TcpAnswer::syn_ack) number = f.tcp_acknowledgement - 1;
    if (f.tcp_answer == TcpAnswer::reset)
      number = f.tcp_acknowledgement - 1 - static_cast<uint32_t>(payload_size_);
    if ((number >> 16) != identity_) return std::nullopt;
    return static_cast<uint16_t>(number);
  }

  // Whether `sent` can have caused a reply that gives back `f`: every field of the probe
  // the reply carries is the probe's.
  bool could_cause(const ProbeWire& sent, const ProbeFields& f) const {
    const ProbeFields& w = sent.fields;
    if (s_.protocol == Protocol::icmp) {
      // A ping socket's echo id is the kernel's to choose.
      if (w.icmp_id != f.icmp_id && s_.privilege == PrivilegeMode::privileged) return false;
      if (sent.payload_size < kPayloadHead || !f.has_payload_head) return true;
      return f.payload_identity == identity_ && f.payload_sequence == sent.sequence;
    }
    if (w.source_port != f.source_port || w.destination_port != f.destination_port) return false;
    if (s_.protocol == Protocol::udp) return true;
    const uint32_t syn = w.tcp_sequence;
    switch (f.tcp_answer) {
      case TcpAnswer::none:
        return f.tcp_sequence == syn;
      case TcpAnswer::syn_ack:  // the data of a SYN is not taken before the handshake ends
        return f.tcp_acknowledgement == syn + 1;
      case TcpAnswer::reset:
        return f.tcp_acknowledgement == syn + 1 + static_cast<uint32_t>(sent.payload_size);
      case TcpAnswer::reset_without_ack:
        break;
    }
    return false;
  }

  // A reset without an acknowledgement gives back nothing of the SYN but its ports: it
  // answers the round's one probe with those ports (classic, whose moving port moves with
  // the probe's sequence), and no probe when several had them.
  std::optional<uint16_t> match_by_ports(const ProbeFields& f) const {
    std::optional<uint16_t> found;
    for (const auto& [sequence, wire] : wires_) {
      if (wire.fields.source_port != f.source_port ||
          wire.fields.destination_port != f.destination_port)
        continue;
      if (found) return std::nullopt;
      found = sequence;
    }
    return found;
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
  uint16_t identity_ = 0;
  uint32_t flows_;
  uint16_t next_sequence_;
  std::size_t payload_size_ = 0;
  std::unique_ptr<Channel> channel_;
  Fd wake_;
  std::unordered_map<uint16_t, ProbeWire> wires_;
};

}  // namespace

std::unique_ptr<Tracer> build_tracer(const TracerSettings& settings) {
  // An IPv4-mapped target is reached over IPv4 (an IPv6 socket's hop limit would not
  // apply to it), so it is probed as the IPv4 address it maps.
  TracerSettings ipv4_if_mapped = settings;
  ipv4_if_mapped.target = settings.target.unmapped();
  if (settings_fault(ipv4_if_mapped) != nullptr) return nullptr;
  return std::make_unique<RoundTracer>(ipv4_if_mapped);
}

}  // namespace qelv::net
