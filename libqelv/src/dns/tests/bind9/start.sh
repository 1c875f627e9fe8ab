#!/usr/bin/env bash
# Starts the test bind9 in the current network namespace, in a fresh folder under
# /tmp; prints the folder. Stop it with stop.sh FOLDER. Used by the demo and the benches;
# the C++ tests start named from the same files as a child of the test process.
# Usage: start.sh [CONF_TEMPLATE [FILES]]: another configuration, and a folder of further
# files (zones, keys, certificates) it serves.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
dir=$(mktemp -d /tmp/qelv-bind9.XXXXXX)
conf=${1:-$here/named.conf.in}
cp "$here"/*.zone "$dir"/
[[ -n "${2:-}" ]] && cp "$2"/* "$dir"/
sed "s|@DIR@|$dir|g" "$conf" >"$dir/named.conf"
named -g -u root -c "$dir/named.conf" >"$dir/named.log" 2>&1 &
echo $! >"$dir/named.pid"
for _ in $(seq 100); do
  # Zones load in no fixed order: one answering says nothing of the others.
  if grep -q " all zones loaded$" "$dir/named.log" &&
    kdig +short +time=1 +retry=0 @127.0.0.1 alpha.test SOA 2>/dev/null | grep -q alpha; then
    echo "$dir"
    exit 0
  fi
  sleep 0.05
done
echo "bind9 did not come up:" >&2
cat "$dir/named.log" >&2
kill "$(cat "$dir/named.pid")" 2>/dev/null || true
rm -rf "$dir"
exit 1
