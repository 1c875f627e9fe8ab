#!/usr/bin/env bash
# Stops what start.sh started in FOLDER and removes the folder.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$1
[[ -d "$work" && "$work" == /tmp/qelv-secure.* ]] || exit 0
pid=$(cat "$work/relay.pid" 2>/dev/null || true)
[[ -z "$pid" ]] || kill "$pid" 2>/dev/null || true
[[ ! -s "$work/bind9.dir" ]] || "$here/../bind9/stop.sh" "$(cat "$work/bind9.dir")"
umount /etc/ssl/certs/ca-certificates.crt /usr/share/dns/root.key 2>/dev/null || true
rm -rf "$work"
