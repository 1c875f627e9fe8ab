#include "net/engine/connect_channel.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <functional>
#include <map>
#include <vector>

#include "net/engine/socket_reads.h"
#include "net/engine/socket_util.h"

namespace qelv::net {

namespace {

class ConnectChannel : public Channel {
 public:
  explicit ConnectChannel(const TracerSettings& s) : s_(s), v6_(!s.target.is_v4()) {}

  std::error_code open() override { return route_source(s_.target, source_); }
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
      // A source port not fixed by the caller is the kernel's first choice for the flow,
      // kept for the flow's later probes.
      set_reuse_address(fd.get());
      const auto learned = flow_ports_.find(wire.flow);
      const uint16_t port = s_.ports.source                ? *s_.ports.source
                            : learned != flow_ports_.end() ? learned->second
                                                           : 0;
      if (!bind_port(fd.get(), v6_, port)) return false;
      wire.fields.source_port = bound_port(fd.get());
      flow_ports_[wire.flow] = wire.fields.source_port;
    }
    if (!set_ttl(fd.get(), v6_, wire.ttl)) return false;
    const auto to = socket_address(s_.target, wire.fields.destination_port);
    wire.sent = wall_now();
    if (connect(fd.get(), to.get(), to.size()) != 0 && errno != EINPROGRESS) return false;
    probes_[wire.sequence] = {std::move(fd), wire.flow};
    return true;
  }

  void poll_fds(std::vector<pollfd>& fds) const override {
    for (const auto& [sequence, probe] : probes_)
      fds.push_back({probe.fd.get(), POLLOUT | POLLERR, 0});
  }

  void read(const std::function<void(const Arrival&)>& deliver) override {
    // Delivering may end probes (done() erases them), so deliver after the walk.
    std::vector<uint16_t> ended;
    std::vector<Arrival> arrivals;
    for (auto& [sequence, probe] : probes_) {
      pollfd p{probe.fd.get(), POLLOUT | POLLERR, 0};
      if (poll(&p, 1, 0) <= 0) continue;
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
          arrival.received = wall_now();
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
  };
  bool pinned_source() const {
    return s_.ports.source.has_value() || s_.strategy != Strategy::classic;
  }

  const TracerSettings& s_;
  bool v6_;
  IpAddress source_;
  std::map<uint16_t, Pending> probes_;
  std::map<uint16_t, uint16_t> flow_ports_;
};

}  // namespace

std::unique_ptr<Channel> make_connect_channel(const TracerSettings& settings) {
  return std::make_unique<ConnectChannel>(settings);
}

}  // namespace qelv::net
