#include "net/engine/connect_channel.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>

#include <array>
#include <cerrno>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "net/engine/socket_reads.h"
#include "net/engine/socket_util.h"

namespace qelv::net {

namespace {

class ConnectChannel : public Channel {
 public:
  explicit ConnectChannel(const TracerSettings& s) : s_(s), v6_(!s.target.is_v4()) {}

  std::error_code open() override {
    if (auto e = route_source(s_.target, source_)) return e;
    const int ready = epoll_create1(EPOLL_CLOEXEC);
    if (ready < 0) return {errno, std::system_category()};
    ready_ = Fd(ready);
    return {};
  }
  const IpAddress& source() const override { return source_; }

  // A flow with a pinned source port has one connect at a time: two would share ports.
  bool busy(const ProbeWire& wire) const override {
    if (!pinned_source()) return false;
    for (const auto& [sequence, probe] : probes_)
      if (probe.flow == wire.flow) return true;
    return false;
  }

  bool send(ProbeWire& wire) override {
    Fd fd;
    if (open_socket(v6_ ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0, fd)) return false;
    enable_timestamps(fd.get());
    enable_error_queue(fd.get(), v6_);
    set_linger_reset(fd.get());
    if (pinned_source()) {
      const uint16_t port = flow_port(wire.flow);
      set_reuse_address(fd.get());
      if (port == 0 || !bind_port(fd.get(), v6_, port)) return false;
      wire.fields.source_port = port;
    }
    if (!set_ttl(fd.get(), v6_, wire.ttl)) return false;
    // Reported once, when the connect ends or an ICMP error comes back for it.
    epoll_event watch{};
    watch.events = EPOLLOUT | EPOLLERR | EPOLLONESHOT;
    watch.data.u64 = wire.sequence;
    if (epoll_ctl(ready_.get(), EPOLL_CTL_ADD, fd.get(), &watch) != 0) return false;
    const auto to = socket_address(s_.target, wire.fields.destination_port);
    wire.sent = wall_now();
    if (connect(fd.get(), to.get(), to.size()) != 0 && errno != EINPROGRESS) return false;
    probes_[wire.sequence] = {std::move(fd), wire.flow, wire.sent, std::nullopt};
    // On a short path the answer may have come while the connect call ran, and the next
    // sends would otherwise delay noticing it.
    stamp_ended();
    return true;
  }

  void poll_fds(std::vector<pollfd>& fds) const override {
    fds.push_back({ready_.get(), POLLIN, 0});
  }

  void read(const std::function<void(const Arrival&)>& deliver) override {
    stamp_ended();
    // Delivering may end probes (done() erases them), so deliver after the walk.
    std::vector<uint16_t> ended;
    std::vector<Arrival> arrivals;
    for (auto& [sequence, probe] : probes_) {
      if (!probe.ended) continue;
      Arrival arrival;
      arrival.sequence = sequence;
      bool answered = false;
      while (auto error = read_error_queue(probe.fd.get(), v6_)) {
        if (!error->icmp) continue;
        arrival.from = error->offender;
        arrival.received = error->received;
        arrival.final_answer = error->offender == s_.target;
        answered = true;
      }
      if (!answered) {
        int code = 0;
        socklen_t size = sizeof code;
        getsockopt(probe.fd.get(), SOL_SOCKET, SO_ERROR, &code, &size);
        if (code == 0 || code == ECONNREFUSED) {
          arrival.from = s_.target;
          arrival.received = code == 0 ? handshake_end(probe) : *probe.ended;
          arrival.final_answer = true;
          answered = true;
        }
      }
      if (answered) arrivals.push_back(arrival);
      ended.push_back(sequence);
    }
    for (uint16_t sequence : ended) probes_.erase(sequence);
    for (const Arrival& arrival : arrivals) deliver(arrival);
  }

  void done(uint16_t sequence) override { probes_.erase(sequence); }

 private:
  struct Pending {
    Fd fd;
    uint16_t flow = 0;
    timespec sent{};
    // When the channel first saw the connect end: neither a completion nor a reset comes
    // with a receive time of the kernel's.
    std::optional<timespec> ended;
  };
  struct PortHolder {
    Fd fd;
    uint16_t port = 0;
  };

  bool pinned_source() const {
    return s_.ports.source.has_value() || s_.strategy != Strategy::classic;
  }

  // When the SYN-ACK of a completed connect came: the kernel's own round-trip sample of
  // the handshake (from its sending of the SYN to the SYN-ACK, in microseconds) after the
  // send time, else when the channel saw the connect end. After a retransmitted SYN the
  // sample is missing or counts from the retransmission, not from the send time.
  static timespec handshake_end(const Pending& probe) {
    tcp_info info{};
    socklen_t size = sizeof info;
    if (getsockopt(probe.fd.get(), IPPROTO_TCP, TCP_INFO, &info, &size) != 0 ||
        info.tcpi_rtt == 0 || info.tcpi_retransmits != 0 || info.tcpi_total_retrans != 0)
      return *probe.ended;
    timespec at = probe.sent;
    const int64_t ns = int64_t{at.tv_nsec} + int64_t{info.tcpi_rtt} * 1000;
    at.tv_sec += static_cast<time_t>(ns / 1'000'000'000);
    at.tv_nsec = static_cast<long>(ns % 1'000'000'000);
    return at;
  }

  // Marks, with the time now, every probe whose connect has ended since the last look.
  void stamp_ended() {
    std::array<epoll_event, 64> events;
    for (;;) {
      const int n = epoll_wait(ready_.get(), events.data(), static_cast<int>(events.size()), 0);
      if (n <= 0) return;
      const timespec now = wall_now();
      for (int i = 0; i < n; ++i) {
        const auto it = probes_.find(static_cast<uint16_t>(events[i].data.u64));
        if (it != probes_.end() && !it->second.ended) it->second.ended = now;
      }
      if (n < static_cast<int>(events.size())) return;
    }
  }

  // The source port of a flow (or the fixed one of all flows): a socket bound to it, never
  // connected, holds it for the channel's life, so that no other socket's port of the
  // kernel's choosing (a bind to port 0, a connect without one) takes it between the
  // flow's probes. Taken, it would leave two flows on one port and the later connect
  // failing, as its address pair is in use. 0 when no port can be had.
  uint16_t flow_port(uint16_t flow) {
    const uint16_t key = s_.ports.source ? 0 : flow;
    if (const auto held = holders_.find(key); held != holders_.end()) return held->second.port;
    PortHolder holder;
    if (open_socket(v6_ ? AF_INET6 : AF_INET, SOCK_STREAM, 0, holder.fd)) return 0;
    set_reuse_address(holder.fd.get());
    if (!bind_port(holder.fd.get(), v6_, s_.ports.source.value_or(0))) return 0;
    holder.port = bound_port(holder.fd.get());
    const uint16_t port = holder.port;
    holders_.emplace(key, std::move(holder));
    return port;
  }

  const TracerSettings& s_;
  bool v6_;
  IpAddress source_;
  Fd ready_;  // epoll: which connects have ended
  std::map<uint16_t, Pending> probes_;
  std::map<uint16_t, PortHolder> holders_;
};

}  // namespace

std::unique_ptr<Channel> make_connect_channel(const TracerSettings& settings) {
  return std::make_unique<ConnectChannel>(settings);
}

}  // namespace qelv::net
