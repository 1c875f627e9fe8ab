// Real probes through routed namespaces: a chain client-r1-r2-target, the same chain with
// a router that never sends its time-exceeded messages, and an equal-cost fork.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "net/tests/lab_network.h"
#include "net/trace_run.h"

namespace qelv::net {
namespace {

using namespace std::chrono_literals;
using testing::LabNetwork;

#define REQUIRE_LAB()                                    \
  do {                                                   \
    std::string why_;                                    \
    if (!LabNetwork::enter(&why_)) GTEST_SKIP() << why_; \
  } while (0)

struct Family {
  bool v6;
  const char* target;
  std::vector<std::string> hops;  // the chain's three hops
};
const Family kV4{false, "10.3.0.2", {"10.1.0.1", "10.2.0.2", "10.3.0.2"}};
const Family kV6{true, "fd03::2", {"fd01::1", "fd02::2", "fd03::2"}};

// client - r1 - r2 - target, both families. With `silent_r2` the second router drops
// every time-exceeded message it would send.
void build_chain(LabNetwork& lab, bool silent_r2 = false) {
  const int r1 = lab.add_node(), r2 = lab.add_node(), t = lab.add_node();
  lab.link(LabNetwork::kClient, r1, "10.1.0.2/24", "10.1.0.1/24", "fd01::2/64", "fd01::1/64");
  lab.link(r1, r2, "10.2.0.1/24", "10.2.0.2/24", "fd02::1/64", "fd02::2/64");
  lab.link(r2, t, "10.3.0.1/24", "10.3.0.2/24", "fd03::1/64", "fd03::2/64");
  ASSERT_TRUE(lab.run(LabNetwork::kClient,
                      "ip route add default via 10.1.0.1 && ip -6 route add default via fd01::1"));
  ASSERT_TRUE(lab.run(r1,
                      "ip route add 10.3.0.0/24 via 10.2.0.2 && "
                      "ip -6 route add fd03::/64 via fd02::2"));
  ASSERT_TRUE(lab.run(r2,
                      "ip route add default via 10.2.0.1 && "
                      "ip -6 route add default via fd02::1"));
  ASSERT_TRUE(lab.run(t,
                      "ip route add default via 10.3.0.1 && "
                      "ip -6 route add default via fd03::1"));
  ASSERT_TRUE(LabNetwork::wait_for_echo(kV4.target));
  ASSERT_TRUE(LabNetwork::wait_for_echo(kV6.target));
  if (silent_r2) {
    ASSERT_TRUE(lab.run(r2,
                        "nft add table inet lab && "
                        "nft add chain inet lab out { type filter hook output priority 0 \\; } && "
                        "nft add rule inet lab out icmp type time-exceeded drop && "
                        "nft add rule inet lab out icmpv6 type time-exceeded drop"));
  }
}

struct LabRun {
  std::string name;
  std::vector<const char*> targets;
  TraceConfig config{};
  TracerHandle* handle = nullptr;
  std::vector<TraceRoundResult*> rounds;

  LabRun(std::string label, std::vector<const char*> to, int32_t protocol, int32_t strategy,
         int32_t privilege, uint32_t max_rounds)
      : name(std::move(label)), targets(std::move(to)) {
    config.protocol = protocol;
    config.multipath_strategy = strategy;
    config.privilege_mode = privilege;
    config.max_ttl = 5;
    config.first_ttl = 1;
    config.max_rounds = max_rounds;
    if (protocol == 1) config.destination_port = 33434;
    if (protocol == 2) config.destination_port = 80;
  }
  LabRun(LabRun&&) = default;
  ~LabRun() {
    for (auto* r : rounds) trace_run_free_result(r);
    trace_run_stop(handle);
  }
  bool start() {
    config.targets = targets.data();
    config.target_count = targets.size();
    handle = trace_run_start(&config);
    return handle != nullptr;
  }
  // Waits for the run to finish (every engine has run its rounds) and takes its rounds.
  void finish() {
    while (trace_run_is_running(handle)) std::this_thread::sleep_for(10ms);
    while (TraceRoundResult* r = trace_run_get_result(handle)) rounds.push_back(r);
  }
};

std::vector<std::pair<int, std::string>> hops_of(const TraceRoundResult& round) {
  std::vector<std::pair<int, std::string>> hops;
  for (std::size_t i = 0; i < round.hop_count; ++i)
    hops.emplace_back(round.hops[i].ttl, round.hops[i].address);
  return hops;
}

using HopSet = std::set<std::pair<int, std::string>>;

// What is wrong with a run's rounds, or "". Every hop must be one of `expected`, in TTL
// order within its round, and together the rounds must show all of them and reach the
// target. A single reply may be missing from a round: on a loaded machine the kernel
// itself drops packets now and then.
std::string check_rounds(const std::string& name, const std::vector<TraceRoundResult*>& rounds,
                         const HopSet& expected, std::size_t round_count) {
  std::ostringstream faults;
  if (rounds.size() != round_count) faults << name << ": " << rounds.size() << " rounds\n";
  HopSet seen;
  bool reached = false;
  for (const TraceRoundResult* round : rounds) {
    int last_ttl = 0;
    for (const auto& hop : hops_of(*round)) {
      if (hop.first < last_ttl)
        faults << name << ": TTL " << hop.first << " after " << last_ttl << "\n";
      if (!expected.contains(hop))
        faults << name << ": hop " << hop.first << "=" << hop.second << "\n";
      last_ttl = hop.first;
      seen.insert(hop);
    }
    reached = reached || round->reached == 1;
  }
  if (seen != expected || !reached) {
    faults << name << ": reached " << reached << ", hops";
    for (const auto& [ttl, address] : seen) faults << " " << ttl << "=" << address;
    faults << "\n";
  }
  return faults.str();
}

HopSet chain_hops(const Family& family, bool with_second = true) {
  HopSet hops{{1, family.hops[0]}, {3, family.hops[2]}};
  if (with_second) hops.insert({2, family.hops[1]});
  return hops;
}

const char* const kProtocols[] = {"icmp", "udp", "tcp"};
const char* const kStrategies[] = {"classic", "paris", "dublin"};

// Every protocol and strategy over both families at once, all in one process: each run
// must find the chain's three hops, in TTL order, and the target. Returns what differed.
std::string trace_every_kind(int32_t privilege) {
  std::vector<LabRun> runs;
  for (const Family* family : {&kV4, &kV6})
    for (int32_t protocol = 0; protocol < 3; ++protocol)
      for (int32_t strategy = 0; strategy < 3; ++strategy)
        runs.emplace_back(std::string(kProtocols[protocol]) + "/" + kStrategies[strategy] +
                              (family->v6 ? "/v6" : "/v4"),
                          std::vector<const char*>{family->target}, protocol, strategy, privilege,
                          2);
  std::ostringstream faults;
  for (LabRun& run : runs)
    if (!run.start()) faults << run.name << ": refused\n";
  for (LabRun& run : runs) {
    if (run.handle == nullptr) continue;
    run.finish();
    const Family& family = run.name.ends_with("v6") ? kV6 : kV4;
    faults << check_rounds(run.name, run.rounds, chain_hops(family), 2);
  }
  return faults.str();
}

TEST(TraceNetwork, EveryProtocolAndStrategyFindsTheChainPrivileged) {
  REQUIRE_LAB();
  LabNetwork lab;
  build_chain(lab);
  EXPECT_EQ(trace_every_kind(0), "");
}

// Runs `body` in a child process that has given up root for nobody, and returns what
// the child wrote.
template <typename Fn>
std::string as_nobody(Fn body) {
  int out[2];
  if (pipe(out) != 0) return "pipe failed";
  const pid_t pid = fork();
  if (pid == 0) {
    close(out[0]);
    std::string report;
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
      report = "cannot become nobody\n";
    else
      report = body();
    (void)!write(out[1], report.data(), report.size());
    _exit(0);
  }
  close(out[1]);
  std::string report;
  char buffer[4096];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) report.append(buffer, n);
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) report += "child failed\n";
  return report;
}

TEST(TraceNetwork, UnprivilegedSocketsWorkWithoutRootAndRawOnesEndTheWorkers) {
  REQUIRE_LAB();
  LabNetwork lab;
  build_chain(lab);
  EXPECT_EQ(as_nobody([] { return trace_every_kind(1); }), "");
  EXPECT_EQ(as_nobody([] {
              LabRun raw("raw", {kV4.target, kV6.target}, 0, 0, 0, 3);
              if (!raw.start()) return std::string("refused\n");
              raw.finish();  // both workers end at once, without a record
              return raw.rounds.empty() ? std::string()
                                        : std::to_string(raw.rounds.size()) + " rounds\n";
            }),
            "");
}

TEST(TraceNetwork, ARouterThatStaysSilentLeavesItsTtlOut) {
  REQUIRE_LAB();
  LabNetwork lab;
  build_chain(lab, true);
  std::vector<LabRun> runs;
  for (int32_t protocol : {0, 1, 2})
    for (const Family* family : {&kV4, &kV6})
      runs.emplace_back(kProtocols[protocol], std::vector<const char*>{family->target}, protocol, 0,
                        0, 2);
  for (LabRun& run : runs) ASSERT_TRUE(run.start());
  for (LabRun& run : runs) {
    run.finish();
    const Family& family = run.targets[0] == kV6.target ? kV6 : kV4;
    EXPECT_EQ(check_rounds(run.name, run.rounds, chain_hops(family, false), 2), "");
  }
}

// Two workers of one run on each target, and beside them a second run on the same
// targets whose probes start at TTL 3, sent at the same time with the same sequence
// numbers: a tracer that took another's replies would show a router at TTL 3.
TEST(TraceNetwork, TwoWorkersOnOneTargetEachGetTheirOwnReplies) {
  REQUIRE_LAB();
  LabNetwork lab;
  build_chain(lab);
  struct Pair {
    LabRun both, late;
  };
  std::vector<Pair> pairs;
  for (int32_t protocol : {0, 1, 2}) {
    pairs.push_back({LabRun(kProtocols[protocol], {kV4.target, kV4.target, kV6.target, kV6.target},
                            protocol, 1, 0, 3),
                     LabRun(std::string(kProtocols[protocol]) + " from TTL 3",
                            {kV4.target, kV6.target}, protocol, 1, 0, 3)});
    pairs.back().late.config.first_ttl = 3;
  }
  for (Pair& p : pairs) {
    ASSERT_TRUE(p.both.start());
    ASSERT_TRUE(p.late.start());
  }
  // Per target: the first target to reach the limit stops the queueing, so the others
  // may lose their last round.
  auto check_targets = [](LabRun& run, std::size_t targets, auto expected_for) {
    run.finish();
    for (uint64_t target = 0; target < targets; ++target) {
      std::vector<TraceRoundResult*> of_target;
      for (TraceRoundResult* round : run.rounds)
        if (round->target_index == target) of_target.push_back(round);
      const std::size_t count = of_target.size() >= 2 ? of_target.size() : 2;
      EXPECT_EQ(check_rounds(run.name + " target " + std::to_string(target), of_target,
                             expected_for(target), count),
                "");
    }
  };
  for (Pair& p : pairs) {
    check_targets(p.both, 4, [](uint64_t t) { return chain_hops(t < 2 ? kV4 : kV6); });
    check_targets(p.late, 2, [](uint64_t t) { return HopSet{{3, (t == 0 ? kV4 : kV6).hops[2]}}; });
  }
}

// client - r1, then two equal-cost paths r1-a-e and r1-b-e to the target on e.
TEST(TraceNetwork, ParisKeepsOnePathAndDublinSeesBoth) {
  REQUIRE_LAB();
  LabNetwork lab;
  const int r1 = lab.add_node(), a = lab.add_node(), b = lab.add_node(), e = lab.add_node();
  lab.link(LabNetwork::kClient, r1, "10.1.0.2/24", "10.1.0.1/24", "fd01::2/64", "fd01::1/64");
  lab.link(r1, a, "10.4.0.1/24", "10.4.0.2/24", "fd04::1/64", "fd04::2/64");
  lab.link(r1, b, "10.5.0.1/24", "10.5.0.2/24", "fd05::1/64", "fd05::2/64");
  lab.link(a, e, "10.6.0.1/24", "10.6.0.2/24", "fd06::1/64", "fd06::2/64");
  lab.link(b, e, "10.7.0.1/24", "10.7.0.2/24", "fd07::1/64", "fd07::2/64");
  ASSERT_TRUE(lab.run(LabNetwork::kClient,
                      "ip route add default via 10.1.0.1 && ip -6 route add default via fd01::1"));
  ASSERT_TRUE(lab.run(r1,
                      "ip route add 10.9.0.1/32 nexthop via 10.4.0.2 nexthop via 10.5.0.2 && "
                      "ip -6 route add fd09::1/128 nexthop via fd04::2 nexthop via fd05::2"));
  ASSERT_TRUE(lab.run(a,
                      "ip route add 10.9.0.1/32 via 10.6.0.2 && ip route add default via "
                      "10.4.0.1 && ip -6 route add fd09::1/128 via fd06::2 && "
                      "ip -6 route add default via fd04::1"));
  ASSERT_TRUE(lab.run(b,
                      "ip route add 10.9.0.1/32 via 10.7.0.2 && ip route add default via "
                      "10.5.0.1 && ip -6 route add fd09::1/128 via fd07::2 && "
                      "ip -6 route add default via fd05::1"));
  ASSERT_TRUE(lab.run(e,
                      "ip addr add 10.9.0.1/32 dev lo && ip -6 addr add fd09::1/128 dev lo && "
                      "ip route add default via 10.6.0.1 && ip -6 route add default via fd06::1"));
  ASSERT_TRUE(LabNetwork::wait_for_echo("10.9.0.1"));
  ASSERT_TRUE(LabNetwork::wait_for_echo("fd09::1"));
  struct Case {
    const char* target;
    std::set<std::string> forks;
  };
  struct Pair {
    const Case* c;
    LabRun paris, dublin;
  };
  const Case cases[] = {{"10.9.0.1", {"10.4.0.2", "10.5.0.2"}},
                        {"fd09::1", {"fd04::2", "fd05::2"}}};
  std::vector<Pair> pairs;
  for (const Case& c : cases)
    for (int32_t protocol : {1, 2}) {
      const std::string name = std::string(c.target) + " " + kProtocols[protocol];
      pairs.push_back({&c, LabRun(name, {c.target}, protocol, 1, 0, 4),
                       LabRun(name, {c.target}, protocol, 2, 0, 1)});
    }
  for (Pair& p : pairs) {
    ASSERT_TRUE(p.paris.start());
    ASSERT_TRUE(p.dublin.start());
  }
  auto second_hops = [](LabRun& run) {
    run.finish();
    std::set<std::string> addresses;
    for (const TraceRoundResult* round : run.rounds)
      for (const auto& [ttl, address] : hops_of(*round))
        if (ttl == 2) addresses.insert(address);
    return addresses;
  };
  for (Pair& p : pairs) {
    EXPECT_EQ(second_hops(p.paris).size(), 1u) << p.paris.name;
    EXPECT_EQ(p.paris.rounds.size(), 4u) << p.paris.name;
    EXPECT_EQ(second_hops(p.dublin), p.c->forks) << p.dublin.name;
  }
}

TEST(TraceNetwork, StopEndsAnUnlimitedRunWithinTwoSeconds) {
  REQUIRE_LAB();
  LabNetwork lab;
  build_chain(lab);
  LabRun run("unlimited", {kV4.target, kV6.target}, 0, 2, 0, 0);
  ASSERT_TRUE(run.start());
  while (TraceRoundResult* r = trace_run_get_result(run.handle)) run.rounds.push_back(r);
  // Wait for rounds to be under way, then stop in the middle of one.
  while (run.rounds.empty()) {
    std::this_thread::sleep_for(10ms);
    while (TraceRoundResult* r = trace_run_get_result(run.handle)) run.rounds.push_back(r);
  }
  const auto before = std::chrono::steady_clock::now();
  trace_run_stop(run.handle);
  run.handle = nullptr;
  EXPECT_LT(std::chrono::steady_clock::now() - before, 2s);
}

}  // namespace
}  // namespace qelv::net
