// The traceroute engine as a worker drives it: a tracer built for one target runs round
// after round on the calling thread and hands each finished round to a function.
#pragma once

#include <time.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <system_error>
#include <vector>

#include "net/engine/settings.h"
#include "run/ip_address.h"
#include "run/stop_signal.h"

namespace qelv::net {

enum class ProbeStatus { not_sent, awaiting, complete, failed, skipped };

struct Probe {
  ProbeStatus status = ProbeStatus::not_sent;
  uint16_t sequence = 0;
  uint8_t ttl = 0;
  uint16_t flow = 0;  // Dublin's flow number, 0 otherwise
  IpAddress host;     // who replied
  timespec sent{};    // wall clock
  timespec received{};
};

// A round's probes in sending order (by sequence).
struct Round {
  std::vector<Probe> probes;
};

using RoundFunction = std::function<void(const Round&)>;

class Tracer {
 public:
  virtual ~Tracer() = default;
  // Runs rounds until the round limit or until `ending` is set (checked at every round
  // boundary and while waiting); returns an error when the engine fails, for example
  // when its sockets cannot be opened in the chosen privilege mode.
  virtual std::error_code run(const RoundFunction& on_round, StopSignal& ending) = 0;
};

// Builds a tracer, or returns null when the settings are refused. Opens no socket yet.
using TracerFactory = std::function<std::unique_ptr<Tracer>(const TracerSettings&)>;
std::unique_ptr<Tracer> build_tracer(const TracerSettings& settings);

}  // namespace qelv::net
