// The traceroute exports as a caller sees them, through dlopen: the null and refused
// cases, and a run to the loopback address inside the test's own network namespace.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "lib/exports_testing.h"
#include "net/tests/lab_network.h"
#include "qelv.h"

namespace {

struct Exports {
  decltype(&trace_start) start = nullptr;
  decltype(&trace_get_result) next = nullptr;
  decltype(&trace_free_result) free_round = nullptr;
  decltype(&trace_is_running) running = nullptr;
  decltype(&trace_stop) stop = nullptr;
};

Exports load() {
  Exports x;
  x.start = QELV_TEST_EXPORT(trace_start);
  x.next = QELV_TEST_EXPORT(trace_get_result);
  x.free_round = QELV_TEST_EXPORT(trace_free_result);
  x.running = QELV_TEST_EXPORT(trace_is_running);
  x.stop = QELV_TEST_EXPORT(trace_stop);
  return x;
}

TraceConfig config_for(const std::vector<const char*>& targets) {
  TraceConfig c;
  std::memset(&c, 0, sizeof c);
  c.targets = targets.data();
  c.target_count = targets.size();
  c.max_ttl = 30;
  c.first_ttl = 1;
  c.max_rounds = 2;
  return c;
}

TEST(TraceExports, NullAndRefusedArgumentsGiveTheFailureValues) {
  const Exports x = load();
  ASSERT_NE(x.start, nullptr);
  EXPECT_EQ(x.start(nullptr), nullptr);
  EXPECT_EQ(x.next(nullptr), nullptr);
  EXPECT_EQ(x.running(nullptr), 0);
  x.free_round(nullptr);
  x.stop(nullptr);
  const std::vector<const char*> targets{"127.0.0.1"};
  TraceConfig udp_without_port = config_for(targets);
  udp_without_port.protocol = 1;
  EXPECT_EQ(x.start(&udp_without_port), nullptr);
  TraceConfig ttl_255 = config_for(targets);
  ttl_255.max_ttl = 255;
  EXPECT_EQ(x.start(&ttl_255), nullptr);
}

TEST(TraceExports, ARunToLoopbackFromStartToStop) {
  std::string why;
  if (!qelv::net::testing::LabNetwork::enter(&why)) GTEST_SKIP() << why;
  const Exports x = load();
  ASSERT_NE(x.start, nullptr);
  const std::vector<const char*> targets{"127.0.0.1", "::1"};
  for (int32_t privilege : {0, 1}) {
    TraceConfig c = config_for(targets);
    c.privilege_mode = privilege;
    TracerHandle* handle = x.start(&c);
    ASSERT_NE(handle, nullptr);
    while (x.running(handle) == 1) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The first target to finish its two rounds stops the queueing: three or four rounds.
    std::vector<TraceRoundResult*> rounds;
    while (TraceRoundResult* r = x.next(handle)) rounds.push_back(r);
    EXPECT_GE(rounds.size(), 3u);
    for (TraceRoundResult* r : rounds) {
      ASSERT_EQ(r->hop_count, 1u);  // the target answers the first probe; the rest are cut
      EXPECT_EQ(r->hops[0].ttl, 1);
      EXPECT_STREQ(r->hops[0].address, r->target_index == 0 ? "127.0.0.1" : "::1");
      EXPECT_EQ(r->hops[0].responded, 1);
      EXPECT_EQ(r->reached, 1);
      EXPECT_EQ(r->reserved, 0u);
      x.free_round(r);
    }
    x.stop(handle);
  }
}

}  // namespace
