#!/usr/bin/env bash
# Mean query latency of a DNS run over DoT, DoH and DoQ against the local test servers
# (bind9, and the test DoQ relay in front of it), beside kdig sending the same names over
# one kept connection (+keepopen) per transport. Figures after the first query of each
# transport; the first query's extra time (the connection set-up) is shown separately.
# kdig's +quic cannot verify certificates in this version, so kdig verifies none; the run
# verifies against a test authority mounted over the system trust store. Everything
# happens inside network and mount namespaces of its own, on loopback.
# Then the cost of DNSSEC validation: the mean latency of validated runs against the same
# runs without validation, per transport, over names of the signed test zones (the first
# lookup of a zone fetches its chain, later ones find the keys in the resolver's cache).
# Usage: bench/dns_transports/run.sh [BUILD_DIR [QUERIES]]   (default build/release, 300)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/release}
queries=${2:-300}
run="$build/libqelv/tools/qelv-run/qelv-run"
relay="$build/libqelv/src/dns/doq-relay"
for program in "$run" "$relay"; do
  [[ -x "$program" ]] || { echo "no $program; build first" >&2; exit 1; }
done
exec unshare --net --mount bash -s -- "$run" "$relay" "$root/libqelv/src/dns/tests" "$queries" <<'INNER'
set -euo pipefail
run=$1
relay=$2
tests=$3
queries=$4
ip link set lo up
work=$("$tests/secure/start.sh" "$relay")
trap '"$tests/secure/stop.sh" "$work"' EXIT

# Warm both sides up once, then measure.
"$run" n1 127.0.0.1 dot,doh,doq 20 0 2000 0 0 alpha.test,beta.test >/dev/null
"$run" n1 127.0.0.1 dot,doh,doq "$queries" 0 2000 0 0 alpha.test,beta.test >"$work/run.jsonl"

# first latency and the mean of the others, in microseconds, from "latency_us" lines
summarise() { awk 'NR == 1 { first = $1; next } { sum += $1; n++ }
  END { if (n == 0) exit 1; printf "%.1f %.1f\n", first, sum / n }'; }

printf "%-44s %12s %12s %8s\n" "figure" "ours" "peer/limit" "ratio"
for pair in dot:tls doh:https doq:quic; do
  proto=${pair%%:*}
  flag=${pair##*:}
  grep "\"protocol\":\"$proto\"" "$work/run.jsonl" >"$work/$proto.jsonl"
  bad=$(grep -c -v -E '"status":"(NOERROR|NXDOMAIN|NORECORD)"' "$work/$proto.jsonl" || true)
  [[ "$bad" == 0 ]] || { echo "$proto: $bad failed queries" >&2; head -3 "$work/$proto.jsonl" >&2; exit 1; }
  sed -E 's/.*"query_name":"([^"]*)","record_type":"([^"]*)".*/\1 \2/' "$work/$proto.jsonl" \
    >"$work/$proto.names"
  read -r ours_first ours_mean < <(sed -E 's/.*"latency_us":([0-9]+).*/\1/' "$work/$proto.jsonl" | summarise)
  # shellcheck disable=SC2046
  kdig @127.0.0.1 +"$flag" +keepopen +time=2 +retry=0 $(cat "$work/$proto.names") >/dev/null 2>&1 || true
  # shellcheck disable=SC2046
  { kdig @127.0.0.1 +"$flag" +keepopen +time=2 +retry=0 $(cat "$work/$proto.names") 2>&1 || true; } |
    sed -nE 's/^;; From .* in ([0-9.]+) ms$/\1/p' | awk '{ printf "%.1f\n", $1 * 1000 }' >"$work/$proto.kdig"
  answered=$(wc -l <"$work/$proto.kdig")
  asked=$(wc -l <"$work/$proto.names")
  ((answered * 10 >= asked * 9)) || { echo "kdig +$flag answered $answered of $asked" >&2; exit 1; }
  ((answered == asked)) || echo "(kdig +$flag answered $answered of $asked queries)"
  read -r peer_first peer_mean < <(summarise <"$work/$proto.kdig")
  awk -v p="$proto" -v of="$ours_first" -v om="$ours_mean" -v pf="$peer_first" -v pm="$peer_mean" 'BEGIN {
    printf "%-44s %12.1f %12.1f %8.3f\n", "mean " p " latency us after the first (kdig)", om, pm, om / pm
    printf "%-44s %12.3f %12.3f %8.3f\n", "  " p " latency ratio (limit 1.2)", om / pm, 1.2, om / pm / 1.2
    printf "%-44s %12.1f %12.1f %8.3f\n", "  " p " connection set-up us (kdig)", of - om, pf - pm, (of - om) / (pf - pm)
  }'
done
printf "(%d queries per transport; kdig times have 0.1 ms steps)\n" "$queries"

signed=www.signed.test,alias.signed.test,host.wild.signed.test,www.nsec3.test
mean_of() { sed -E 's/.*"latency_us":([0-9]+).*/\1/' | awk '{ s += $1; n++ } END { if (n == 0) exit 1; printf "%.1f\n", s / n }'; }
for dnssec in 0 1; do
  "$run" n1 127.0.0.1 udp,dot,doh,doq "$queries" 0 2000 "$dnssec" 0 "$signed" >"$work/dnssec$dnssec.jsonl"
done
printf "%-44s %12s %12s %8s\n" "figure" "validated" "unvalidated" "ratio"
for proto in udp dot doh doq; do
  plain=$(grep "\"protocol\":\"$proto\"" "$work/dnssec0.jsonl" | mean_of)
  checked=$(grep "\"protocol\":\"$proto\"" "$work/dnssec1.jsonl" | mean_of)
  failed=$(grep "\"protocol\":\"$proto\"" "$work/dnssec1.jsonl" | grep -c -v '"dnssec":1' || true)
  awk -v p="$proto" -v c="$checked" -v u="$plain" -v f="$failed" 'BEGIN {
    printf "%-44s %12.1f %12.1f %8.3f\n", "mean " p " latency us, validated (" f " not validated)", c, u, c / u }'
done
printf "(%d queries per transport and run; names of the signed zones and cache-miss names)\n" "$queries"
INNER
