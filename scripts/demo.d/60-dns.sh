# A DNS benchmark run over all five transports (UDP, TCP, TLS, HTTPS, QUIC) with DNSSEC
# validation, against the test servers this step starts on loopback inside network and
# mount namespaces of its own (bind9, and the test DoQ relay in front of it, with a test
# certificate authority and a signed fake root mounted over the system's trust store and
# root key); nothing leaves the machine. Everything is stopped and removed when the step
# ends.
run="$BUILD/libqelv/tools/qelv-run/qelv-run"
relay="$BUILD/libqelv/src/dns/doq-relay"
tests="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/libqelv/src/dns/tests"
unshare --net --mount bash -s -- "$run" "$relay" "$tests" <<'INNER'
set -euo pipefail
run=$1
relay=$2
tests=$3
ip link set lo up
work=$("$tests/secure/start.sh" "$relay")
trap '"$tests/secure/stop.sh" "$work"' EXIT
out=$(mktemp)
"$run" n1 127.0.0.1,::1 udp,TCP,dot,doh,doq 20 0 1000 1 1 alpha.test,beta.test >"$out"
echo "records per server, transport, status and DNSSEC outcome:"
grep '"status"' "$out" |
  sed -E 's/.*"server_index":([0-9]+),"protocol":"([^"]*)".*"status":"([^"]*)".*"dnssec":(-?[0-9]+).*/  server \1 \2 \3 dnssec=\4/' |
  sort | uniq -c
echo "three records:"
grep -m 3 '"query_name":"alpha.test"' "$out" | sed 's/^/  /'
echo "reverse names and summary:"
grep -v '"status"' "$out" | sed 's/^/  /'
rm -f "$out"
INNER
