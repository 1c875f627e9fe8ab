#!/usr/bin/env bash
# Mean UDP query latency of a DNS run against a local bind9, beside dnsperf sending the
# same queries (same names and types, one at a time) to the same server, and the run's
# own overhead: wall time less the summed latencies (the run has no pause here), split
# into a cost per query and a fixed cost per run by runs of two sizes. Runs of both sizes
# and dnsperf take turns, ROUNDS times (default 7), and each figure is the median, so a
# load that comes and goes on the machine weighs on all of them alike. A record's latency
# is whole microseconds, cut down, so the sum falls short of the time the lookups took by
# half a microsecond per record on average; that half is added back before the overhead
# is weighed, and to our mean beside dnsperf's.
# Everything happens inside a network namespace of its own, on loopback.
# Usage: bench/dns_latency/run.sh [BUILD_DIR]   (default build/release)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/release}
run="$build/libqelv/tools/qelv-run/qelv-run"
[[ -x "$run" ]] || { echo "no qelv-run in $build; build first" >&2; exit 1; }
exec unshare --net bash -s -- "$run" "$root/libqelv/src/dns/tests/bind9" "${ROUNDS:-7}" <<'INNER'
set -euo pipefail
run=$1
fixtures=$2
rounds=$3
ip link set lo up
dir=$("$fixtures/start.sh")
work=$(mktemp -d)
trap '"$fixtures/stop.sh" "$dir"; rm -rf "$work"' EXIT

small=10
large=1000
dns_run() { "$run" n1 127.0.0.1 udp "$1" 0 2000 0 0 alpha.test,beta.test; }
# The summary line of a run: records latency_us_sum wall_us.
summary() {
  tail -n 1 "$1" | sed -E 's/.*"records":([0-9]+),"latency_us_sum":([0-9]+),"wall_us":([0-9]+).*/\1 \2 \3/'
}

# Warm both sides up once, then measure.
dns_run "$large" >"$work/run.jsonl"
grep '"status"' "$work/run.jsonl" |
  sed -E 's/.*"query_name":"([^"]*)","record_type":"([^"]*)".*/\1 \2/' >"$work/queries.txt"
dnsperf -s 127.0.0.1 -d "$work/queries.txt" -c 1 -q 1 -n 1 -t 2 >/dev/null 2>&1 || true
for _ in $(seq "$rounds"); do
  dns_run "$small" >"$work/run.jsonl"
  echo "small $(summary "$work/run.jsonl")" >>"$work/figures"
  dns_run "$large" >"$work/run.jsonl"
  echo "large $(summary "$work/run.jsonl")" >>"$work/figures"
  dnsperf -s 127.0.0.1 -d "$work/queries.txt" -c 1 -q 1 -n 1 -t 2 >"$work/dnsperf.txt" 2>&1
  peer_s=$(sed -nE 's/.*Average Latency \(s\): *([0-9.]+).*/\1/p' "$work/dnsperf.txt")
  [[ -n "$peer_s" ]] || { cat "$work/dnsperf.txt" >&2; exit 1; }
  echo "peer $peer_s" >>"$work/figures"
done

awk '
function median(list, n,    i, j, t) {
  for (i = 2; i <= n; i++)
    for (j = i; j > 1 && list[j - 1] > list[j]; j--) { t = list[j]; list[j] = list[j - 1]; list[j - 1] = t }
  return n % 2 ? list[(n + 1) / 2] : (list[n / 2] + list[n / 2 + 1]) / 2
}
$1 == "small" { ns = $2; small_ov[++s] = $4 - ($3 + $2 / 2) }
$1 == "large" { nl = $2; t = $3 + $2 / 2; large_ov[++l] = $4 - t; mean[l] = t / $2
                share[l] = ($4 - t) / $4 * 100; wall[l] = $4; sum[l] = $3 }
$1 == "peer" { peer[++p] = $2 * 1e6 }
END {
  per_query = (median(large_ov, l) - median(small_ov, s)) / (nl - ns)
  per_run = (median(small_ov, s) - per_query * ns) / 1000
  ours = median(mean, l); theirs = median(peer, p); overhead = median(share, l)
  printf "%-38s %12s %12s %8s\n", "figure", "ours", "peer/limit", "ratio"
  printf "%-38s %12.1f %12.1f %8.3f\n", "mean UDP latency us (dnsperf)", ours, theirs, ours / theirs
  printf "%-38s %12.2f %12.2f %8.3f\n", "run overhead us per query (limit)", per_query, 1.5, per_query / 1.5
  printf "%-38s %12.3f %12.3f %8.3f\n", "run overhead ms per run (limit)", per_run, 0.5, per_run / 0.5
  printf "%-38s %12.2f %12.2f %8.3f\n", "run overhead % of wall (limit)", overhead, 5, overhead / 5
  printf "(medians of %d rounds of runs of %d and %d queries; a %d-query run: wall %.1f ms, summed latency %.1f ms)\n",
         l, ns, nl, nl, median(wall, l) / 1000, median(sum, l) / 1000
}' "$work/figures"
INNER
