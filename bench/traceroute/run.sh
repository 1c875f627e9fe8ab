#!/usr/bin/env bash
# Per-hop round-trip times of a traceroute run beside Debian's traceroute and mtr on the
# same path, and the hops of an equal-cost fork beside dublin-traceroute. Everything runs
# in network namespaces this script builds and removes: client - r1 - r2 - target with a
# delay on the r1-r2 link (a TUN relay, as this kernel has no netem), and client - r1 -
# {a, b} - e with two equal-cost paths from r1 to the target on e. Needs root.
# Usage: bench/traceroute/run.sh [BUILD_DIR]   (default build/release)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/release}
run="$build/libqelv/tools/qelv-run/qelv-run"
relay="$build/bench/traceroute/tun_delay"
[[ -x "$run" && -x "$relay" ]] || { echo "no qelv-run or tun_delay in $build; build first" >&2; exit 1; }
delay_us=${DELAY_US:-2000}
rounds=${ROUNDS:-10}
source "$root/scripts/lib/netns_lab.sh"
LAB_ID=trb$$
id=$LAB_ID
work=$(mktemp -d)
relay_pid=
cleanup() {
  if [[ -n "$relay_pid" ]]; then
    kill "$relay_pid" 2>/dev/null || true
    wait "$relay_pid" 2>/dev/null || true
  fi
  lab_cleanup
  rm -rf "$work"
}
trap cleanup EXIT
lab_nodes c r1 r2 t fc fr a b e
in_ns() { local n=$1; shift; ip netns exec "$id-$n" "$@"; }

# The delayed chain.
lab_link r1 c 1
"$relay" "$id-r1" slow "$id-r2" slow "$delay_us" >"$work/relay.out" &
relay_pid=$!
for _ in $(seq 50); do grep -q ready "$work/relay.out" 2>/dev/null && break; sleep 0.1; done
ip -n "$id-r1" addr add 10.2.0.1 peer 10.2.0.2 dev slow
ip -n "$id-r2" addr add 10.2.0.2 peer 10.2.0.1 dev slow
ip -n "$id-r1" link set slow up
ip -n "$id-r2" link set slow up
lab_link r2 t 3
ip -n "$id-c" route add default via 10.1.0.1
ip -n "$id-r1" route add 10.3.0.0/24 dev slow
ip -n "$id-r2" route add default dev slow
ip -n "$id-t" route add default via 10.3.0.1

# The fork: fc - fr, then fr-a-e and fr-b-e.
lab_link fr fc 1
lab_link fr a 4
lab_link fr b 5
lab_link a e 6
lab_link b e 7
ip -n "$id-fc" route add default via 10.1.0.1
ip -n "$id-fr" route add 10.9.0.1/32 nexthop via 10.4.0.2 nexthop via 10.5.0.2
ip -n "$id-a" route add 10.9.0.1/32 via 10.6.0.2
ip -n "$id-a" route add default via 10.4.0.1
ip -n "$id-b" route add 10.9.0.1/32 via 10.7.0.2
ip -n "$id-b" route add default via 10.5.0.1
ip -n "$id-e" addr add 10.9.0.1/32 dev lo
ip -n "$id-e" route add default via 10.6.0.1
sleep 1

target=10.3.0.2
timed() { local start=$SECONDS; "$@"; echo "($(( SECONDS - start )) s: $3)" >&2; }
timed in_ns c "$run" trace_start "$target" 0 0 0 8 1 "$rounds" >"$work/ours.jsonl"
timed in_ns c traceroute -n -I -q "$rounds" -w 2 -m 8 "$target" >"$work/traceroute.txt"
timed in_ns c mtr -n -j -c "$rounds" -i 0.2 "$target" >"$work/mtr.json"
timed in_ns fc "$run" trace_start 10.9.0.1 1 0 2 4 1 1 0 0 33434 >"$work/ours_fork.jsonl"
# dublin-traceroute waits several seconds per path: eight paths to TTL 4 cover the fork.
(cd "$work" && timed in_ns fc dublin-traceroute 10.9.0.1 -n 8 -T 4 >"$work/dublin.txt")

/usr/bin/python3 - "$work" "$delay_us" <<'PY'
import json, re, statistics, sys
work, delay_us = sys.argv[1], int(sys.argv[2])

def ours(path):
    per_ttl = {}
    for line in open(path):
        r = json.loads(line)
        for hop in r.get("hops", []):
            per_ttl.setdefault(hop["ttl"], []).append((hop["address"], hop["rtt_us"] / 1000))
    return per_ttl

mine = ours(f"{work}/ours.jsonl")
peer_tr = {}
for line in open(f"{work}/traceroute.txt"):
    m = re.match(r"\s*(\d+)\s+(\S+)\s+(.*)", line)
    if m and m.group(2) != "*":
        peer_tr[int(m.group(1))] = (m.group(2), [float(x) for x in re.findall(r"([\d.]+) ms", m.group(3))])
hubs = json.load(open(f"{work}/mtr.json"))["report"]["hubs"]
peer_mtr = {h["count"]: (h["host"], h["Avg"]) for h in hubs if h["host"] != "???"}

print(f"delayed link: {delay_us} us each way; {len(set(mine))} hops; ICMP, classic")
print(f"{'figure':44s} {'ours':>9s} {'peer':>9s} {'ratio':>7s}")
for ttl in sorted(mine):
    address = mine[ttl][0][0]
    median = statistics.median(rtt for _, rtt in mine[ttl])
    if ttl in peer_tr:
        tr = statistics.median(peer_tr[ttl][1])
        print(f"{'hop %d %s median ms (traceroute)' % (ttl, address):44s} {median:9.3f} {tr:9.3f} {median / tr:7.3f}")
    if ttl in peer_mtr:
        avg = statistics.mean(rtt for _, rtt in mine[ttl])
        print(f"{'hop %d %s mean ms (mtr --report)' % (ttl, address):44s} {avg:9.3f} {peer_mtr[ttl][1]:9.3f} {avg / peer_mtr[ttl][1]:7.3f}")
hops_ours = [mine[t][0][0] for t in sorted(mine)]
hops_tr = [peer_tr[t][0] for t in sorted(peer_tr)]
hops_mtr = [peer_mtr[t][0] for t in sorted(peer_mtr)]
print(f"{'same hop list as traceroute, mtr':44s} {str(hops_ours == hops_tr):>9s} {str(hops_ours == hops_mtr):>9s}")
worst = max(abs(statistics.median(r for _, r in mine[t]) - statistics.median(peer_tr[t][1]))
            for t in mine if t in peer_tr)
print(f"{'largest median gap ms (limit 0.5)':44s} {worst:9.3f} {0.5:9.3f} {worst / 0.5:7.3f}")

fork = ours(f"{work}/ours_fork.jsonl")
ours_second = sorted({a for a, _ in fork.get(2, [])})
try:
    dublin = json.load(open(f"{work}/trace.json"))
    theirs = set()
    for flow in dublin["flows"].values():
        for hop in flow:
            if hop.get("sent", {}).get("ip", {}).get("ttl") == 2 and hop.get("received"):
                theirs.add(hop["received"]["ip"]["src"])
    theirs = sorted(theirs)
except (OSError, KeyError, ValueError):
    theirs = ["(no trace.json)"]
print(f"fork, TTL 2 addresses: ours (Dublin, 64 flows) {ours_second}; dublin-traceroute (8 paths) {theirs}")
print(f"{'fork paths found (ours, dublin-traceroute)':44s} {len(ours_second):9d} {len(theirs):9d} {len(ours_second) / max(1, len(theirs)):7.3f}")
PY
