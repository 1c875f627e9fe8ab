/*
 * Checks round collection without sockets or an engine. Rounds are built by hand, passed to
 * collect_round on the test's own thread and read back from the shared queue. The later tests
 * share one TraceShared between two workers, or break a lock first, to show which steps still
 * happen.
 */
#include "net/round_collection.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

#include "run/locked_testing.h"

namespace qelv::net {
namespace {

IpAddress at(const char* text) { return *parse_server_address(text); }

// Both times lie in second 100, so the nanosecond arguments alone set the round trip; the defaults
// give 1 microsecond.
Probe answered(uint8_t ttl, const char* host, long sent_ns = 0, long received_ns = 1000) {
  Probe probe;
  probe.status = ProbeStatus::complete;
  probe.ttl = ttl;
  probe.host = at(host);
  probe.sent = {100, sent_ns};
  probe.received = {100, received_ns};
  return probe;
}

TEST(RoundCollection, RttInWholeMicrosecondsAndZeroWhenTheClockWentBack) {
  EXPECT_EQ(rtt_us({10, 0}, {10, 1'500'000}), 1500u);
  EXPECT_EQ(rtt_us({10, 0}, {10, 999}), 0u);
  // Across a second boundary: 1,000,000,000 + 500 - 999,999,000 = 1,500 ns, cut down to 1
  // microsecond.
  EXPECT_EQ(rtt_us({10, 999'999'000}, {11, 500}), 1u);
  // The reply is 6 ns earlier than the send, which gives 0.
  EXPECT_EQ(rtt_us({10, 5}, {9, 999'999'999}), 0u);
  EXPECT_EQ(rtt_us({10, 0}, {12, 1000}), 2'000'001u);
}

TEST(RoundCollection, TruncatesAtTheFirstHopThatIsTheTarget) {
  auto hop = [](const char* text) {
    TraceHop h{};
    std::strncpy(h.address, text, sizeof h.address - 1);
    return h;
  };
  // The target stands at index 1 and again at index 3, so cutting at the first leaves two hops.
  // The hop at index 0 is a prefix of the target's text and must not match.
  std::vector<TraceHop> hops{hop("10.0.0.1"), hop("10.0.0.10"), hop("10.0.0.1"), hop("10.0.0.10")};
  truncate_at_target_addr(hops, "10.0.0.10");
  EXPECT_EQ(hops.size(), 2u);
  // A longer text with the target's text as its prefix is another address.
  std::vector<TraceHop> prefixed{hop("10.0.0.100"), hop("10.0.0.1")};
  truncate_at_target_addr(prefixed, "10.0.0.1");
  EXPECT_EQ(prefixed.size(), 2u);
  std::vector<TraceHop> none{hop("10.0.0.2")};
  truncate_at_target_addr(none, "10.0.0.1");
  EXPECT_EQ(none.size(), 1u);
  // An address field with no NUL counts all 46 bytes.
  TraceHop full;
  std::memset(full.address, 'a', sizeof full.address);
  std::vector<TraceHop> unterminated{full};
  truncate_at_target_addr(unterminated, std::string(46, 'a'));
  EXPECT_EQ(unterminated.size(), 1u);
}

TEST(RoundCollection, BuildsHopsOfAnsweredProbesCutAtTheTarget) {
  TraceShared shared(1);
  // The limit of 0 lets both calls below queue their rounds without setting the stop flag.
  WorkerRounds worker(at("10.0.3.2"), 4, 0);
  Round round;
  round.probes = {answered(1, "10.0.1.1", 0, 1'500'000), answered(2, "10.0.2.1")};
  Probe silent;
  silent.status = ProbeStatus::awaiting;
  silent.ttl = 3;
  round.probes.push_back(silent);
  round.probes.push_back(answered(4, "10.0.3.2"));
  // The target answers at TTL 4 and 5. The silent TTL 3 gives no hop and the cut drops TTL 5,
  // which leaves TTLs 1, 2 and 4.
  round.probes.push_back(answered(5, "10.0.3.2"));
  collect_round(shared, worker, round);
  // A round without probes is still numbered and queued.
  collect_round(shared, worker, Round{});
  auto queue = shared.results.lock();
  ASSERT_EQ(queue->size(), 2u);
  const TraceRoundData& first = queue->front();
  EXPECT_EQ(first.target_index, 4u);
  EXPECT_EQ(first.round, 1u);
  EXPECT_TRUE(first.reached);
  ASSERT_EQ(first.hops.size(), 3u);
  EXPECT_EQ(first.hops[0].ttl, 1);
  EXPECT_STREQ(first.hops[0].address, "10.0.1.1");
  EXPECT_EQ(first.hops[0].rtt_us, 1500u);
  EXPECT_EQ(first.hops[1].ttl, 2);
  EXPECT_EQ(first.hops[2].ttl, 4);
  EXPECT_EQ(first.hops[2].responded, 1);
  EXPECT_EQ(first.hops[2].probes_sent, 1u);
  EXPECT_EQ(first.hops[2].replies_received, 1u);
  const TraceRoundData& empty = queue->back();
  EXPECT_EQ(empty.round, 2u);
  EXPECT_TRUE(empty.hops.empty());
  EXPECT_FALSE(empty.reached);
}

using qelv::test_support::break_lock;

TEST(RoundCollection, StopsQueueingAtTheRoundLimitAndAfterTheStopFlag) {
  TraceShared shared(2);
  // Each worker counts its own rounds: after the first three calls the queue holds three records,
  // but the highest round number is 2, below the limit of 3.
  WorkerRounds first(at("10.0.0.1"), 0, 3), second(at("10.0.0.2"), 1, 3);
  collect_round(shared, first, Round{});
  collect_round(shared, first, Round{});
  collect_round(shared, second, Round{});
  EXPECT_FALSE(shared.stop.is_set());
  // Round 3 of the first target is queued as the fourth record and then sets the stop flag.
  collect_round(shared, first, Round{});
  EXPECT_TRUE(shared.stop.is_set());
  // The other target's later rounds are neither counted nor queued.
  collect_round(shared, second, Round{});
  EXPECT_EQ(*second.round_counter.lock(), 1u);
  EXPECT_EQ(shared.results.lock()->size(), 4u);
  EXPECT_FALSE(shared.ending.is_set());
}

TEST(RoundCollection, BrokenValuesDropTheRoundButNotTheStop) {
  {
    TraceShared shared(1);
    WorkerRounds worker(at("10.0.0.1"), 0, 1);
    // With the counter broken, collect_round returns before the limit test, so even a limit of 1
    // sets no stop.
    break_lock(worker.round_counter);
    collect_round(shared, worker, Round{});
    EXPECT_TRUE(shared.results.lock()->empty());
    EXPECT_FALSE(shared.stop.is_set());
  }
  {
    TraceShared shared(1);
    WorkerRounds worker(at("10.0.0.1"), 0, 1);
    // With the queue broken, the round is already numbered 1, so its record is lost but the limit
    // still sets the stop.
    break_lock(shared.results);
    collect_round(shared, worker, Round{});
    EXPECT_TRUE(shared.results.lock()->empty());
    EXPECT_TRUE(shared.stop.is_set());
  }
  {
    // A broken stop flag counts as not set and stays unset.
    TraceShared shared(1);
    WorkerRounds worker(at("10.0.0.1"), 0, 1);
    // Round 1 reaches the limit, but the flag still reads as unset, so round 2 is queued as well.
    break_lock(shared.stop.flag());
    collect_round(shared, worker, Round{});
    collect_round(shared, worker, Round{});
    EXPECT_EQ(shared.results.lock()->size(), 2u);
    EXPECT_FALSE(shared.stop.is_set());
  }
}

}  // namespace
}  // namespace qelv::net
