// Real probes through routed namespaces: a chain client-r1-r2-target, the same chain with
// a router that never sends its time-exceeded messages, and an equal-cost fork.
#include <arpa/inet.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "net/engine/tracer.h"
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
// The IPv4 target written as an IPv4-mapped IPv6 address: traced, and shown, as IPv4.
const Family kMapped{false, "::ffff:10.3.0.2", kV4.hops};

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
// itself drops packets now and then. With `late_target`, that address may also answer
// above the highest expected TTL, for a test whose fault is not a late target (its
// reply at the right TTL lost, the round's next probe answered).
std::string check_rounds(const std::string& name, const std::vector<TraceRoundResult*>& rounds,
                         const HopSet& expected, std::size_t round_count,
                         const std::string& late_target = "") {
  std::ostringstream faults;
  if (rounds.size() != round_count) faults << name << ": " << rounds.size() << " rounds\n";
  HopSet seen;
  bool reached = false;
  for (const TraceRoundResult* round : rounds) {
    int last_ttl = 0;
    for (const auto& hop : hops_of(*round)) {
      if (hop.first < last_ttl)
        faults << name << ": TTL " << hop.first << " after " << last_ttl << "\n";
      const bool late = hop.second == late_target && hop.first > expected.rbegin()->first;
      if (!expected.contains(hop) && !late)
        faults << name << ": hop " << hop.first << "=" << hop.second << "\n";
      if (late) continue;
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

// Every protocol and strategy towards each target at once, all in one process: each run
// must find the chain's three hops, in TTL order, and the target. Returns what differed.
std::string trace_every_kind(int32_t privilege,
                             const std::vector<const Family*>& families = {&kV4, &kV6},
                             bool target_may_answer_late = false) {
  std::vector<LabRun> runs;
  std::vector<const Family*> family_of;
  for (const Family* family : families)
    for (int32_t protocol = 0; protocol < 3; ++protocol)
      for (int32_t strategy = 0; strategy < 3; ++strategy) {
        runs.emplace_back(
            std::string(kProtocols[protocol]) + "/" + kStrategies[strategy] + "/" + family->target,
            std::vector<const char*>{family->target}, protocol, strategy, privilege, 2);
        family_of.push_back(family);
      }
  std::ostringstream faults;
  for (LabRun& run : runs)
    if (!run.start()) faults << run.name << ": refused\n";
  for (std::size_t i = 0; i < runs.size(); ++i) {
    if (runs[i].handle == nullptr) continue;
    runs[i].finish();
    faults << check_rounds(runs[i].name, runs[i].rounds, chain_hops(*family_of[i]), 2,
                           target_may_answer_late ? family_of[i]->hops[2] : "");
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

TEST(TraceNetwork, AnIpv4MappedTargetIsTracedAsTheIpv4AddressInBothModes) {
  REQUIRE_LAB();
  LabNetwork lab;
  build_chain(lab);
  // The faults seen here: no round reaching the target, the target at TTL 1, the hops
  // in IPv6 form.
  EXPECT_EQ(trace_every_kind(0, {&kMapped}, true), "");
  EXPECT_EQ(as_nobody([] { return trace_every_kind(1, {&kMapped}, true); }), "");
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

// Waits for a run of several targets and checks each target's rounds (at least two) as
// check_rounds does. The first target to reach the round limit stops the queueing, so
// the others may lose their last round.
template <typename ExpectedFor>
std::string check_each_target(LabRun& run, ExpectedFor expected_for,
                              std::size_t least_rounds = 2) {
  run.finish();
  std::string faults;
  for (uint64_t target = 0; target < run.targets.size(); ++target) {
    std::vector<TraceRoundResult*> of_target;
    for (TraceRoundResult* round : run.rounds)
      if (round->target_index == target) of_target.push_back(round);
    const std::size_t count = std::max(of_target.size(), least_rounds);
    faults += check_rounds(run.name + " target " + std::to_string(target), of_target,
                           expected_for(target), count);
  }
  return faults;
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
  for (Pair& p : pairs) {
    EXPECT_EQ(check_each_target(p.both, [](uint64_t t) { return chain_hops(t < 2 ? kV4 : kV6); }),
              "");
    EXPECT_EQ(check_each_target(p.late,
                                [](uint64_t t) {
                                  return HopSet{{3, (t == 0 ? kV4 : kV6).hops[2]}};
                                }),
              "");
  }
}

// A few hundred tracers of one process on one target, from TTL 1, 2 and 3 through a
// second router that never answers. Each probes three TTLs a round, so the tracers'
// sequence numbers stay in step and a probe at one TTL has a namesake at another TTL in
// every other tracer: one that shared another's identity would take that one's reply
// for its own silent (or other) TTL. Enough tracers that a draw of identities from too
// small a space repeats one.
TEST(TraceNetwork, ManyTracersOfOneProcessEachTakeOnlyTheirOwnReplies) {
  REQUIRE_LAB();
  LabNetwork lab;
  build_chain(lab, true);
  constexpr std::size_t kPerRun = 107;
  std::vector<LabRun> runs;
  for (uint8_t first = 1; first <= 3; ++first) {
    runs.emplace_back("icmp from TTL " + std::to_string(first),
                      std::vector<const char*>(kPerRun, kV4.target), 0, 0, 0, 3);
    runs.back().config.first_ttl = first;
    runs.back().config.max_ttl = static_cast<uint8_t>(first + 2);
  }
  for (LabRun& run : runs) ASSERT_TRUE(run.start());
  for (LabRun& run : runs) {
    const int first = run.config.first_ttl;
    EXPECT_EQ(check_each_target(run,
                                [first](uint64_t) {
                                  HopSet hops;
                                  for (int ttl = first; ttl <= 3; ++ttl)
                                    if (ttl != 2) hops.insert({ttl, kV4.hops[ttl - 1]});
                                  return hops;
                                },
                                // The first of a run's hundred workers to end its rounds
                                // ends the queueing of all; on a loaded machine a worker
                                // may have queued only its first by then.
                                1),
              "");
  }
}

// A socket listening on `port` of a node, over IPv6 and IPv4 alike; false when none.
bool listen_on(LabNetwork& lab, int node, uint16_t port) {
  const int listener = lab.socket_in(node, AF_INET6, SOCK_STREAM, 0);
  sockaddr_in6 any{};
  any.sin6_family = AF_INET6;  // and IPv4, mapped
  any.sin6_port = htons(port);
  return listener >= 0 && bind(listener, reinterpret_cast<sockaddr*>(&any), sizeof any) == 0 &&
         listen(listener, 4096) == 0;
}

// TCP SYNs with no data, some and as much as the link takes, towards a closed port (its
// reset acknowledges the data as well) and an open one (its SYN-ACK only the SYN): each
// run must credit the target's answer to its TTL-3 probe, not to a later probe whose
// sequence number the acknowledgement would otherwise name. Raw sockets only: the
// kernel's SYN of a connect carries no data. The runs to the open port share it, at the
// same time and numbering their probes alike: SYNs of two runs from one source port
// would meet the target's half-open connection of the first, which answers the second
// with a bare acknowledgement, and that run would miss the target or find it later.
TEST(TraceNetwork, TcpProbesWithDataGetTheTargetsAnswerAtItsOwnTtl) {
  REQUIRE_LAB();
  LabNetwork lab;
  build_chain(lab);
  constexpr int kTargetNode = 2;
  constexpr uint16_t kClosedPort = 80, kOpenPort = 8080;
  ASSERT_TRUE(listen_on(lab, kTargetNode, kOpenPort));
  // The first router drops the client's resets to the open port (its kernel's answer to
  // a SYN-ACK that no socket awaits), as a firewall may: a half-open connection then
  // stays at the target for the whole test, not only for a round trip.
  ASSERT_TRUE(
      lab.run(0,
              "nft add table inet lab && "
              "nft add chain inet lab through { type filter hook forward priority 0 \\; } && "
              "nft add rule inet lab through tcp dport 8080 tcp flags \\& rst == rst drop"));
  std::vector<LabRun> runs;
  std::vector<const Family*> family_of;
  for (const uint16_t size : {0, 64, 1500})
    for (const Family* family : {&kV4, &kV6})
      for (int32_t strategy : {0, 1})
        for (const bool open : {false, true}) {
          const uint16_t port = open ? kOpenPort : kClosedPort;
          runs.emplace_back("tcp size " + std::to_string(size) + " " + kStrategies[strategy] +
                                " to " + family->target + " port " + std::to_string(port),
                            std::vector<const char*>{family->target}, 2, strategy, 0, 2);
          runs.back().config.packet_size = size;
          runs.back().config.destination_port = port;
          // Room above the target for a wrongly credited probe to show.
          runs.back().config.max_ttl = 8;
          family_of.push_back(family);
        }
  for (LabRun& run : runs) ASSERT_TRUE(run.start()) << run.name;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    runs[i].finish();
    EXPECT_EQ(check_rounds(runs[i].name, runs[i].rounds, chain_hops(*family_of[i]), 2), "");
  }
}

// Runs engine tracers side by side up to their round limits; each one's rounds.
std::vector<std::vector<Round>> run_side_by_side(const std::vector<TracerSettings>& settings) {
  std::vector<std::vector<Round>> rounds(settings.size());
  std::vector<std::thread> threads;
  StopSignal ending;
  for (std::size_t i = 0; i < settings.size(); ++i)
    threads.emplace_back([&, i] {
      const auto tracer = build_tracer(settings[i]);
      if (tracer)
        (void)tracer->run([&](const Round& round) { rounds[i].push_back(round); }, ending);
    });
  for (std::thread& thread : threads) thread.join();
  return rounds;
}

// Unprivileged TCP Dublin tracers side by side, two per target: each flow keeps its
// source port between its probes, and no other flow's or tracer's port of the kernel's
// choosing may take it meanwhile, or that flow's next connect fails (its address pair in
// use) and the flow is missing at that TTL.
TEST(TraceNetwork, UnprivilegedTcpDublinFlowsKeepTheirPortsBesideOtherTracers) {
  REQUIRE_LAB();
  LabNetwork lab;
  build_chain(lab);
  std::vector<TracerSettings> settings(8);
  for (std::size_t i = 0; i < settings.size(); ++i) {
    TracerSettings& s = settings[i];
    s.target = *parse_server_address((i % 4 >= 2 ? kV6 : kV4).target);
    s.protocol = Protocol::tcp;
    s.privilege = PrivilegeMode::unprivileged;
    s.strategy = Strategy::dublin;
    s.ports.destination = 80;
    s.max_ttl = 5;
    s.max_rounds = 3;
  }
  const auto rounds = run_side_by_side(settings);
  for (std::size_t i = 0; i < rounds.size(); ++i) {
    EXPECT_EQ(rounds[i].size(), 3u) << "tracer " << i;
    std::size_t failed = 0;
    for (const Round& round : rounds[i])
      for (const Probe& probe : round.probes) failed += probe.status == ProbeStatus::failed;
    EXPECT_EQ(failed, 0u) << "tracer " << i;
  }
}

// An unprivileged TCP probe whose first SYN the target drops: the connect completes with
// the retransmitted SYN, a retransmission timeout (a second at first) later, and the
// probe is timed from its send, not from the retransmission that the kernel's own
// handshake sample counts from.
TEST(TraceNetwork, AConnectWhoseSynWasRetransmittedIsTimedFromItsSend) {
  REQUIRE_LAB();
  LabNetwork lab;
  build_chain(lab);
  constexpr int kTargetNode = 2;
  constexpr uint16_t kPort = 8081;
  ASSERT_TRUE(listen_on(lab, kTargetNode, kPort));
  // Every other SYN to the port dropped: each connect's first, not its retransmission.
  ASSERT_TRUE(lab.run(kTargetNode,
                      "nft add table inet lab && "
                      "nft add chain inet lab in { type filter hook input priority 0 \\; } && "
                      "nft add rule inet lab in tcp dport 8081 tcp flags \\& \\(syn \\| ack\\) "
                      "== syn numgen inc mod 2 0 drop"));
  for (const Family* family : {&kV4, &kV6}) {
    TracerSettings s;
    s.target = *parse_server_address(family->target);
    s.protocol = Protocol::tcp;
    s.privilege = PrivilegeMode::unprivileged;
    s.ports.destination = kPort;
    s.first_ttl = s.max_ttl = 3;
    s.max_rounds = 1;
    s.tcp_connect_timeout = s.grace_period = 4s;
    s.max_round_duration = 5s;
    const auto rounds = run_side_by_side({s});
    ASSERT_EQ(rounds[0].size(), 1u) << family->target;
    ASSERT_EQ(rounds[0][0].probes.size(), 1u) << family->target;
    const Probe& probe = rounds[0][0].probes[0];
    ASSERT_EQ(probe.status, ProbeStatus::complete) << family->target;
    EXPECT_EQ(probe.host.to_string(), family->target);
    const auto taken = std::chrono::seconds(probe.received.tv_sec - probe.sent.tv_sec) +
                       std::chrono::nanoseconds(probe.received.tv_nsec - probe.sent.tv_nsec);
    // The first retransmission timeout of a SYN is a second; half of it is margin enough.
    EXPECT_GT(taken, 500ms) << family->target;
  }
}

// Two tracers whose identities overlap as those of two processes can: the second flow of
// a Dublin tracer uses the echo id of a classic tracer, and both number their probes
// alike, so each sees replies with its own echo id and sequence to probes at other TTLs.
// The payload head that the replies carry back names the tracer that sent the probe.
TEST(TraceNetwork, AReplyWhosePayloadNamesAnotherTracerIsNotTaken) {
  REQUIRE_LAB();
  LabNetwork lab;
  build_chain(lab, true);
  TracerSettings dublin;
  dublin.target = *parse_server_address(kV4.target);
  dublin.strategy = Strategy::dublin;
  dublin.flows = 2;
  dublin.trace_identifier = 0x1240;  // echo ids 0x1240 and 0x1241
  dublin.max_ttl = 5;
  dublin.max_rounds = 2;
  TracerSettings classic = dublin;
  classic.strategy = Strategy::classic;
  classic.trace_identifier = 0x1241;
  classic.max_ttl = 10;      // as many probes a round as the Dublin tracer, so they stay in step
  classic.packet_size = 60;  // room for the payload head
  const auto rounds = run_side_by_side({dublin, classic});
  for (std::size_t i = 0; i < rounds.size(); ++i) {
    EXPECT_EQ(rounds[i].size(), 2u) << "tracer " << i;
    for (const Round& round : rounds[i])
      for (const Probe& probe : round.probes) {
        if (probe.status != ProbeStatus::complete) continue;
        // The second router is silent; the target is at TTL 3.
        const std::string expected =
            probe.ttl == 2 ? "none" : kV4.hops[std::min(probe.ttl, uint8_t{3}) - 1];
        EXPECT_EQ(probe.host.to_string(), expected)
            << "tracer " << i << " TTL " << int{probe.ttl} << " flow " << probe.flow;
      }
  }
}

struct EchoRequest {
  std::string destination;
  uint8_t type = 0;
  uint16_t checksum = 0, id = 0, sequence = 0;
};

// The echo requests a packet socket has seen arrive since the last call.
std::vector<EchoRequest> captured_echo_requests(int capture) {
  std::vector<EchoRequest> echoes;
  std::array<uint8_t, 2048> packet;
  for (;;) {
    sockaddr_ll from{};
    socklen_t size = sizeof from;
    const ssize_t n = recvfrom(capture, packet.data(), packet.size(), MSG_DONTWAIT,
                               reinterpret_cast<sockaddr*>(&from), &size);
    if (n < 0) return echoes;
    if (from.sll_pkttype == PACKET_OUTGOING || n < 20) continue;
    const bool v6 = packet[0] >> 4 == 6;
    const std::size_t header = v6 ? 40 : (packet[0] & 0x0F) * 4u;
    if (static_cast<std::size_t>(n) < header + 8) continue;
    if (v6 ? packet[6] != IPPROTO_ICMPV6 : packet[9] != IPPROTO_ICMP) continue;
    const uint8_t* icmp = packet.data() + header;
    if (icmp[0] != (v6 ? 128 : 8)) continue;
    char text[INET6_ADDRSTRLEN] = {};
    inet_ntop(v6 ? AF_INET6 : AF_INET, packet.data() + (v6 ? 24 : 16), text, sizeof text);
    auto word = [&](std::size_t at) { return static_cast<uint16_t>(icmp[at] << 8 | icmp[at + 1]); };
    echoes.push_back({text, icmp[0], word(2), word(4), word(6)});
  }
}

// A flow is a destination and an echo id. Each must keep one type and checksum over
// several sequences, and no two flows to one destination may share a checksum, as the
// 64 flows of a Dublin run must not. Returns what differed.
std::string check_flows(const std::vector<EchoRequest>& echoes, std::size_t flows_each) {
  struct Flow {
    std::set<std::pair<uint8_t, uint16_t>> type_and_checksum;
    std::set<uint16_t> sequences;
  };
  std::map<std::pair<std::string, uint16_t>, Flow> flows;
  for (const EchoRequest& e : echoes) {
    Flow& flow = flows[{e.destination, e.id}];
    flow.type_and_checksum.insert({e.type, e.checksum});
    flow.sequences.insert(e.sequence);
  }
  std::ostringstream faults;
  std::map<std::string, std::multiset<uint16_t>> checksums;
  for (const auto& [key, flow] : flows) {
    if (flow.type_and_checksum.size() != 1 || flow.sequences.size() < 2)
      faults << key.first << " id " << key.second << ": " << flow.type_and_checksum.size()
             << " types and checksums over " << flow.sequences.size() << " sequences\n";
    for (const auto& [type, checksum] : flow.type_and_checksum)
      checksums[key.first].insert(checksum);
  }
  for (const Family* family : {&kV4, &kV6}) {
    const auto& sums = checksums[family->target];
    if (sums.size() != flows_each ||
        std::set<uint16_t>(sums.begin(), sums.end()).size() != flows_each)
      faults << family->target << ": " << sums.size() << " flows, "
             << std::set<uint16_t>(sums.begin(), sums.end()).size() << " checksums\n";
  }
  return faults.str();
}

// ICMP Paris and Dublin runs to both families, captured as they pass the first router.
TEST(TraceNetwork, EchoRequestsOfAParisOrDublinFlowShareTypeChecksumAndId) {
  REQUIRE_LAB();
  LabNetwork lab;
  build_chain(lab);
  const int capture = lab.socket_in(0, AF_PACKET, SOCK_DGRAM, htons(ETH_P_ALL));
  ASSERT_GE(capture, 0);
  const int room = 16 << 20;
  setsockopt(capture, SOL_SOCKET, SO_RCVBUFFORCE, &room, sizeof room);
  captured_echo_requests(capture);  // whatever came before the runs
  auto paris_and_dublin = [](int32_t privilege) {
    std::vector<LabRun> runs;
    for (const Family* family : {&kV4, &kV6})
      for (int32_t strategy : {1, 2})
        runs.emplace_back(std::string(kStrategies[strategy]) + " to " + family->target,
                          std::vector<const char*>{family->target}, 0, strategy, privilege, 2);
    std::string faults;
    for (LabRun& run : runs)
      if (!run.start()) faults += run.name + ": refused\n";
    for (LabRun& run : runs)
      if (run.handle != nullptr) run.finish();
    return faults;
  };
  constexpr std::size_t kFlowsEach = 1 + 64;  // Paris's one, Dublin's 64
  EXPECT_EQ(paris_and_dublin(0), "");
  EXPECT_EQ(check_flows(captured_echo_requests(capture), kFlowsEach), "") << "privileged";
  EXPECT_EQ(as_nobody([&] { return paris_and_dublin(1); }), "");
  EXPECT_EQ(check_flows(captured_echo_requests(capture), kFlowsEach), "") << "unprivileged";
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

// Labs one after another in one process: a lab's node namespaces go some time after
// the lab, and the next lab's links and routes must not meet what is left of them.
TEST(TraceNetwork, ALabRightAfterAnotherBuildsItsChain) {
  REQUIRE_LAB();
  for (int i = 0; i < 3; ++i) {
    LabNetwork lab;
    build_chain(lab);
    if (HasFatalFailure()) return;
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
