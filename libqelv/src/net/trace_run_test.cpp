// The run handle and trace_start's checks over a scripted engine: no sockets, no network.
#include "net/trace_run.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace qelv::net {
namespace {

using namespace std::chrono_literals;

// Supplies a valid configuration that a test then bends. The config points into this object's own
// vector, so the builder must outlive each use of the pointer `get` returns.
struct ConfigBuilder {
  std::vector<const char*> targets{"127.0.0.1"};
  TraceConfig config;
  ConfigBuilder() {
    // Zero selects ICMP, no fixed ports and no round limit. The TTLs need real values, because a
    // first TTL of 0 is refused.
    std::memset(&config, 0, sizeof config);
    config.max_ttl = 30;
    config.first_ttl = 1;
  }
  const TraceConfig* get() {
    // Set at each call, not in the constructor, so a test may replace `targets` first; replacing
    // them after `get` can leave the earlier pointer dangling.
    config.targets = targets.data();
    config.target_count = targets.size();
    return &config;
  }
};

// An engine whose rounds end when the test says so; it records the settings it got.
struct ScriptedEngine {
  // Guards `built` and `rounds_allowed`. `fail_at_once` is read without it, so a test sets that
  // before starting a run.
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<TracerSettings> built;
  int rounds_allowed = 0;
  bool fail_at_once = false;

  // The allowance is one pool for all workers of the engine: after `allow(1)` with two targets,
  // either worker may take the round.
  void allow(int rounds) {
    std::lock_guard lock(mutex);
    rounds_allowed += rounds;
    changed.notify_all();
  }

  // The returned function and its tracers refer back to this object, so the engine must outlive
  // the run; tests declare it first and stop the handle before it goes.
  TracerFactory factory() {
    return [this](const TracerSettings& s) -> std::unique_ptr<Tracer> {
      // Checked before recording, so `built` lists only settings that were accepted.
      if (settings_fault(s) != nullptr) return nullptr;
      {
        std::lock_guard lock(mutex);
        built.push_back(s);
      }
      return std::make_unique<Scripted>(*this, s);
    };
  }

  struct Scripted : Tracer {
    Scripted(ScriptedEngine& e, const TracerSettings& s) : engine(e), settings(s) {}
    std::error_code run(const RoundFunction& on_round, StopSignal& ending) override {
      if (engine.fail_at_once) return std::make_error_code(std::errc::operation_not_permitted);
      auto wake = ending.subscribe([this] {
        // Taking the mutex before notifying closes the gap between a waiter's check of its
        // condition and its sleep. A notification landing in that gap would be lost, and the join
        // in `trace_run_stop` would wait forever.
        std::lock_guard lock(engine.mutex);
        engine.changed.notify_all();
      });
      // `n` counts this worker's rounds alone, and a limit of 0 loops until `ending` is set.
      for (uint32_t n = 0; settings.max_rounds == 0 || n < settings.max_rounds; ++n) {
        {
          std::unique_lock lock(engine.mutex);
          engine.changed.wait(lock, [&] { return engine.rounds_allowed > 0 || ending.is_set(); });
          // Tested before the allowance is used, so a stop wins even when rounds are left.
          if (ending.is_set()) return {};
          --engine.rounds_allowed;
        }
        Round round;
        Probe probe;
        probe.status = ProbeStatus::complete;
        probe.ttl = 1;
        // The target itself answers at TTL 1, so a round comes out as reached, with a single hop.
        probe.host = settings.target;
        round.probes.push_back(probe);
        // Called with the mutex released: if handling the round set `ending` on this thread, the
        // callback above would lock the same mutex again.
        on_round(round);
      }
      return {};
    }
    ScriptedEngine& engine;
    TracerSettings settings;
  };
};

TEST(TraceStart, RefusesBadConfigurationsBeforeStartingAnything) {
  ScriptedEngine engine;
  EXPECT_EQ(trace_run_start_with(nullptr, engine.factory()), nullptr);
  {
    ConfigBuilder b;
    TraceConfig c = *b.get();
    c.targets = nullptr;
    EXPECT_EQ(trace_run_start_with(&c, engine.factory()), nullptr);
    // Restores the good copy, so that the zero count is the only thing wrong in the next call.
    c = *b.get();
    c.target_count = 0;
    EXPECT_EQ(trace_run_start_with(&c, engine.factory()), nullptr);
  }
  for (const char* target : {static_cast<const char*>(nullptr), "example.org", " 127.0.0.1",
                             "127.0.0.1 ", "127.0.0.1:80", "[::1]", "::1%lo", "\xC3\x28", ""}) {
    ConfigBuilder b;
    // The bad address comes second, after a good one. Were parsing and starting interleaved, the
    // first target's engine would already be in `built` when the second was refused.
    b.targets = {"127.0.0.1", target};
    EXPECT_EQ(trace_run_start_with(b.get(), engine.factory()), nullptr)
        << (target ? target : "(null)");
  }
  EXPECT_TRUE(engine.built.empty());
}

TEST(TraceStart, EngineRefusalsAndTheProtocolValuesItAccepts) {
  struct Case {
    int32_t protocol;
    uint16_t source, destination;
    uint8_t max_ttl, first_ttl;
    uint16_t packet_size;
    bool accepted;
  };
  // The rows sit on both sides of each limit. UDP and TCP need a fixed port, while ICMP does not;
  // the highest TTL is 254; the first TTL may equal the last (30-30) but not pass it (6 over 5).
  // For the `::1` target the smallest ICMP packet is 40 bytes of IPv6 header plus 8 of ICMPv6, so
  // 48 passes and 47 fails; with a 20-byte TCP header, 59 is one byte short.
  for (const Case& c : std::initializer_list<Case>{
           {1, 0, 0, 30, 1, 0, false},
           {2, 0, 0, 30, 1, 0, false},
           {0, 0, 0, 30, 1, 0, true},
           {3, 0, 0, 30, 1, 0, true},
           {-1, 0, 0, 30, 1, 0, true},
           {1, 33000, 0, 30, 1, 0, true},
           {2, 0, 80, 30, 1, 0, true},
           {0, 0, 0, 255, 1, 0, false},
           {0, 0, 0, 30, 255, 0, false},
           {0, 0, 0, 254, 1, 0, true},
           {0, 0, 0, 30, 0, 0, false},
           {0, 0, 0, 5, 6, 0, false},
           {0, 0, 0, 30, 30, 0, true},
           {0, 0, 0, 30, 1, 48, true},   // an IPv6 echo request with no payload
           {0, 0, 0, 30, 1, 47, false},  // too small for the IPv6 target
           {2, 0, 80, 30, 1, 59, false},
           {0, 0, 0, 30, 1, 1500, true},
           {0, 0, 0, 30, 1, 1501, false},
       }) {
    ScriptedEngine engine;
    ConfigBuilder b;
    b.targets = {"127.0.0.1", "::1"};
    b.config.protocol = c.protocol;
    b.config.source_port = c.source;
    b.config.destination_port = c.destination;
    b.config.max_ttl = c.max_ttl;
    b.config.first_ttl = c.first_ttl;
    b.config.packet_size = c.packet_size;
    TracerHandle* handle = trace_run_start_with(b.get(), engine.factory());
    EXPECT_EQ(handle != nullptr, c.accepted)
        << "protocol " << c.protocol << " ttl " << int{c.first_ttl} << "-" << int{c.max_ttl}
        << " size " << c.packet_size;
    if (handle) {
      // Read without the lock because engines are built on this thread, inside the start call that
      // has already returned.
      ASSERT_EQ(engine.built.size(), 2u);
      const Protocol expected = c.protocol == 1   ? Protocol::udp
                                : c.protocol == 2 ? Protocol::tcp
                                                  : Protocol::icmp;
      EXPECT_EQ(engine.built[0].protocol, expected);
      EXPECT_EQ(engine.built[1].target.to_string(), "::1");
    }
    // Also reached with null after a refusal, where it does nothing. An accepted run has been
    // allowed no rounds, so its workers are still waiting and end through the signal.
    trace_run_stop(handle);
  }
}

TEST(TraceStart, PortSettingFromTheTwoPorts) {
  EXPECT_EQ(port_setting(33000, 80), (PortSetting{33000, 80}));
  EXPECT_EQ(port_setting(33000, 0), (PortSetting{33000, std::nullopt}));
  EXPECT_EQ(port_setting(0, 80), (PortSetting{std::nullopt, 80}));
  EXPECT_TRUE(port_setting(0, 0).none());
  ConfigBuilder b;
  b.config.privilege_mode = 1;
  b.config.multipath_strategy = 2;
  b.config.max_ttl = 9;
  b.config.first_ttl = 3;
  b.config.packet_size = 0;
  b.config.max_rounds = 7;
  const TracerSettings s = tracer_settings(*b.get(), *parse_server_address("10.0.0.1"));
  EXPECT_EQ(s.privilege, PrivilegeMode::unprivileged);
  EXPECT_EQ(s.strategy, Strategy::dublin);
  EXPECT_EQ(s.max_ttl, 9);
  EXPECT_EQ(s.first_ttl, 3);
  EXPECT_EQ(s.max_rounds, 7u);
  // `tracer_settings` doesn't assign this field or the three below, so these lines pin the
  // defaults of `TracerSettings`.
  EXPECT_EQ(s.max_inflight, 24u);
  EXPECT_EQ(s.initial_sequence, 33434);
  EXPECT_EQ(s.grace_period, 100ms);
  EXPECT_EQ(s.read_timeout, 10ms);
}

// A refused start returns null, so a caller can pass its result to these functions without
// checking it.
TEST(TraceRun, NullArgumentsAreHarmless) {
  EXPECT_EQ(trace_run_get_result(nullptr), nullptr);
  EXPECT_FALSE(trace_run_is_running(nullptr));
  trace_run_free_result(nullptr);
  trace_run_stop(nullptr);
}

// Polls `done` on the run's own progress until it holds; the engine has no clock here.
template <typename Fn>
void wait_for(Fn done) {
  while (!done()) std::this_thread::sleep_for(1ms);
}

TEST(TraceRun, RoundsComeOutNumberedAndTrimmedWhileTheRunGoesOn) {
  ScriptedEngine engine;
  ConfigBuilder b;
  b.config.max_rounds = 3;
  TracerHandle* handle = trace_run_start_with(b.get(), engine.factory());
  ASSERT_NE(handle, nullptr);
  EXPECT_TRUE(trace_run_is_running(handle));
  // Nothing has been allowed yet, so the worker is held before its first round and the queue is
  // sure to be empty.
  EXPECT_EQ(trace_run_get_result(handle), nullptr);
  engine.allow(3);
  // Waiting for the end first shows that queued rounds outlast the workers and can still be
  // collected, in order and numbered from 1.
  wait_for([&] { return !trace_run_is_running(handle); });
  for (uint32_t n = 1; n <= 3; ++n) {
    TraceRoundResult* result = trace_run_get_result(handle);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->round, n);
    EXPECT_EQ(result->target_index, 0u);
    EXPECT_EQ(result->reached, 1);
    EXPECT_EQ(result->reserved, 0u);
    ASSERT_EQ(result->hop_count, 1u);
    EXPECT_STREQ(result->hops[0].address, "127.0.0.1");
    trace_run_free_result(result);
  }
  EXPECT_EQ(trace_run_get_result(handle), nullptr);
  trace_run_stop(handle);
}

TEST(TraceRun, OneRoundLimitWithTwoTargetsHandsOutOneRecord) {
  ScriptedEngine engine;
  ConfigBuilder b;
  b.targets = {"10.0.0.1", "10.0.0.2"};
  b.config.max_rounds = 1;
  TracerHandle* handle = trace_run_start_with(b.get(), engine.factory());
  ASSERT_NE(handle, nullptr);
  // Either worker may take this round, which is why the record's target index isn't checked below.
  engine.allow(1);
  // The first round to reach the limit stops the whole run. Allowing the second before `stop` is
  // seen would let both workers deliver, and the single record would depend on timing.
  wait_for([&] { return handle->shared->stop.is_set(); });
  engine.allow(1);
  wait_for([&] { return !trace_run_is_running(handle); });
  TraceRoundResult* result = trace_run_get_result(handle);
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->round, 1u);
  trace_run_free_result(result);
  EXPECT_EQ(trace_run_get_result(handle), nullptr);
  trace_run_stop(handle);
}

TEST(TraceRun, AnEmptyRoundHasNoHopArray) {
  // Built by hand, since the scripted engine puts a probe in every round. It lives on the stack
  // and has no threads, so it must not go to `trace_run_stop`, which would delete it.
  TracerHandle handle;
  handle.shared = std::make_shared<TraceShared>(0);
  // Target 1 and round 5 differ, so the checks below would notice the two being swapped.
  handle.shared->results.lock()->push_back(TraceRoundData{{}, 1, 5, false});
  TraceRoundResult* result = trace_run_get_result(&handle);
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->hop_count, 0u);
  EXPECT_EQ(result->hops, nullptr);
  EXPECT_EQ(result->target_index, 1u);
  EXPECT_EQ(result->round, 5u);
  trace_run_free_result(result);
}

// The worker drops the error code that `run` returns, so the caller sees only a run that is over
// and an empty queue.
TEST(TraceRun, FailingEnginesFinishTheRunWithNothingQueued) {
  ScriptedEngine engine;
  engine.fail_at_once = true;
  ConfigBuilder b;
  b.targets = {"10.0.0.1", "10.0.0.2"};
  TracerHandle* handle = trace_run_start_with(b.get(), engine.factory());
  ASSERT_NE(handle, nullptr);
  wait_for([&] { return !trace_run_is_running(handle); });
  EXPECT_EQ(trace_run_get_result(handle), nullptr);
  trace_run_stop(handle);
}

TEST(TraceRun, StopEndsAnUnlimitedRunAndRefusalEndsTheWorkersStarted) {
  ScriptedEngine engine;
  ConfigBuilder b;
  b.targets = {"10.0.0.1", "10.0.0.2"};
  TracerHandle* handle = trace_run_start_with(b.get(), engine.factory());
  ASSERT_NE(handle, nullptr);
  engine.allow(1);
  trace_run_stop(handle);  // returns only once both workers have ended

  // The second target's settings are refused: the first worker, already running without
  // a round limit, must still be joined.
  int built = 0;
  TracerFactory second_refused = [&](const TracerSettings& s) -> std::unique_ptr<Tracer> {
    return built++ == 0 ? engine.factory()(s) : nullptr;
  };
  // With no round limit the first worker can leave its loop only through `ending`; if the refusal
  // path joined without setting it, this call would hang.
  EXPECT_EQ(trace_run_start_with(b.get(), second_refused), nullptr);
}

}  // namespace
}  // namespace qelv::net
