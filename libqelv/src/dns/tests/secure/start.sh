#!/usr/bin/env bash
# Starts the secure test servers in the current network and mount namespaces (both the
# caller's own: this mounts over the system trust store and root key): makes the
# fixtures, mounts the test authority over /etc/ssl/certs/ca-certificates.crt and the
# fake root's key over /usr/share/dns/root.key, starts bind9 (named.conf.in) and the DoQ
# relay, and prints the folder. Stop them with stop.sh FOLDER. Used by the demo and the
# bench; the C++ tests do the same from their own process.
# Usage: start.sh DOQ_RELAY
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
relay=$1
work=$(mktemp -d /tmp/qelv-secure.XXXXXX)
ip addr add 127.0.0.4/32 dev lo
ip addr add 127.0.0.5/32 dev lo
"$here/make_fixtures.sh" "$here" "$work"
mount --make-rprivate /
mount --bind "$work/ca-bundle.pem" /etc/ssl/certs/ca-certificates.crt
mount --bind "$work/root.key" /usr/share/dns/root.key
"$here/../bind9/start.sh" "$here/named.conf.in" "$work" >"$work/bind9.dir"
"$relay" "$work" >"$work/relay.log" 2>&1 &
echo $! >"$work/relay.pid"
for _ in $(seq 200); do
  if grep -q ready "$work/relay.log"; then
    echo "$work"
    exit 0
  fi
  sleep 0.05
done
echo "DoQ relay did not come up:" >&2
cat "$work/relay.log" >&2
"$here/stop.sh" "$work"
exit 1
