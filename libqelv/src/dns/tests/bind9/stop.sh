#!/usr/bin/env bash
# Stops the bind9 that start.sh started in FOLDER and removes the folder.
set -euo pipefail
dir=$1
[[ -d "$dir" && "$dir" == /tmp/qelv-bind9.* ]] || exit 0
pid=$(cat "$dir/named.pid" 2>/dev/null || true)
if [[ -n "$pid" ]]; then
  kill "$pid" 2>/dev/null || true
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
fi
rm -rf "$dir"
