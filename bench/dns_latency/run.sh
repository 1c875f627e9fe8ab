#!/usr/bin/env bash
# Mean UDP query latency of a DNS run against a local bind9, beside dnsperf sending the
# same queries (same names and types, one at a time) to the same server, and the run's
# own overhead: wall time less the summed latencies (the run has no pause here).
# Everything happens inside a network namespace of its own, on loopback.
# Usage: bench/dns_latency/run.sh [BUILD_DIR]   (default build/release)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/release}
run="$build/libqelv/tools/qelv-run/qelv-run"
[[ -x "$run" ]] || { echo "no qelv-run in $build; build first" >&2; exit 1; }
exec unshare --net bash -s -- "$run" "$root/libqelv/src/dns/tests/bind9" <<'INNER'
set -euo pipefail
run=$1
fixtures=$2
ip link set lo up
dir=$("$fixtures/start.sh")
work=$(mktemp -d)
trap '"$fixtures/stop.sh" "$dir"; rm -rf "$work"' EXIT

# Warm both sides up once, then measure.
"$run" n1 127.0.0.1 udp 1000 0 2000 0 0 alpha.test,beta.test >/dev/null
"$run" n1 127.0.0.1 udp 1000 0 2000 0 0 alpha.test,beta.test >"$work/run.jsonl"
grep '"status"' "$work/run.jsonl" |
  sed -E 's/.*"query_name":"([^"]*)","record_type":"([^"]*)".*/\1 \2/' >"$work/queries.txt"
dnsperf -s 127.0.0.1 -d "$work/queries.txt" -c 1 -q 1 -n 1 -t 2 >/dev/null 2>&1 || true
dnsperf -s 127.0.0.1 -d "$work/queries.txt" -c 1 -q 1 -n 3 -t 2 >"$work/dnsperf.txt" 2>&1

summary=$(tail -n 1 "$work/run.jsonl")
field() { sed -E "s/.*\"$1\":([0-9]+).*/\1/" <<<"$summary"; }
records=$(field records)
sum=$(field latency_us_sum)
wall=$(field wall_us)
peer_s=$(sed -nE 's/.*Average Latency \(s\): *([0-9.]+).*/\1/p' "$work/dnsperf.txt")
[[ -n "$peer_s" ]] || { cat "$work/dnsperf.txt" >&2; exit 1; }
awk -v n="$records" -v sum="$sum" -v wall="$wall" -v peer="$peer_s" 'BEGIN {
  ours = sum / n; theirs = peer * 1e6; overhead = (wall - sum) / wall * 100
  printf "%-34s %12s %12s %8s\n", "figure", "ours", "peer/limit", "ratio"
  printf "%-34s %12.1f %12.1f %8.3f\n", "mean UDP latency us (dnsperf)", ours, theirs, ours / theirs
  printf "%-34s %12.2f %12.2f %8.3f\n", "run overhead % of wall (limit 5)", overhead, 5, overhead / 5
  printf "(%d queries, wall %.1f ms, summed latency %.1f ms)\n", n, wall / 1000, sum / 1000
}'
INNER
