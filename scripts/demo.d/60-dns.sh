# A DNS benchmark run over UDP and TCP (and "dot", which reports CONNECT_FAIL until the
# secure transports exist) against a bind9 that this step starts on loopback inside a
# network namespace of its own; nothing leaves the machine. bind9 is stopped and its
# folder removed when the step ends.
run="$BUILD/libqelv/tools/qelv-run/qelv-run"
fixtures="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/libqelv/src/dns/tests/bind9"
unshare --net bash -s -- "$run" "$fixtures" <<'INNER'
set -euo pipefail
run=$1
fixtures=$2
ip link set lo up
dir=$("$fixtures/start.sh")
trap '"$fixtures/stop.sh" "$dir"' EXIT
out=$(mktemp)
"$run" n1 127.0.0.1,::1 udp,TCP,dot 20 0 1000 0 1 alpha.test,beta.test >"$out"
echo "records per server, transport and status:"
grep '"status"' "$out" | sed -E 's/.*"server_index":([0-9]+),"protocol":"([^"]*)".*"status":"([^"]*)".*/  server \1 \2 \3/' |
  sort | uniq -c
echo "three records:"
grep '"query_name":"alpha.test"' "$out" | head -n 3 | sed 's/^/  /'
echo "reverse names and summary:"
grep -v '"status"' "$out" | sed 's/^/  /'
rm -f "$out"
INNER
