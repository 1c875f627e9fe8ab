#!/usr/bin/env bash
# c1 in its four modes beside fio with the same engine and pattern: glibc's POSIX aio
# (--ioengine=posixaio), the cache off (--direct=1), a 1 MiB file, 5 s, and the same
# batches (sequential: eight 1 MiB requests submitted and completed together; random:
# one 4 KiB request at a time). Each mode runs `repeats` times, ours and fio in turn, and
# the best of each is printed with the ratio; the target is 0.9.
#
# usage: bench/storage/run.sh [build_dir [repeats [folder]]]
#        (defaults: build/release, 3, a fresh folder under /tmp)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/release}
run="$build/libqelv/tools/qelv-run/qelv-run"
[[ -x "$run" ]] || { echo "no $run: build first" >&2; exit 1; }
command -v fio >/dev/null || { echo "fio is missing (scripts/setup installs it)" >&2; exit 1; }
repeats=${2:-3}
if [[ $# -ge 3 ]]; then
  dir=$3
else
  dir=$(mktemp -d /tmp/qelv-storage-bench-XXXXXX)
  trap 'rm -rf "$dir"' EXIT
fi

# fio's MiB/s for one job: rw, block size, queue depth.
fio_mib_per_s() {
  local rw=$1 bs=$2 depth=$3 json
  json=$(fio --name=peer --filename="$dir/fio.deleteme" --size=1m --ioengine=posixaio \
    --direct=1 --rw="$rw" --bs="$bs" --iodepth="$depth" --iodepth_batch_submit="$depth" \
    --iodepth_batch_complete_min="$depth" --norandommap --randrepeat=0 --time_based \
    --runtime=5 --output-format=json)
  python3 -c '
import json, sys
job = json.loads(sys.stdin.read())["jobs"][0]
side = "write" if sys.argv[1].endswith("write") else "read"
print("%.1f" % (job[side]["bw_bytes"] / 1048576))' "$rw" <<<"$json"
}

best() { python3 -c 'import sys; print(max(sys.argv[1:], key=float))' "$@"; }

printf '%-18s %10s %10s %8s\n' "mode (MiB/s)" "ours (c1)" "fio" "ratio"
while read -r name sequential write rw bs depth; do
  ours=0 peer=0
  for ((i = 0; i < repeats; ++i)); do
    # The two take turns at going first, so a change in the machine's load hits both alike.
    if ((i % 2 == 1)); then peer=$(best "$peer" "$(fio_mib_per_s "$rw" "$bs" "$depth")"); fi
    ours=$(best "$ours" "$("$run" c1 "$sequential" "$write" "$dir")")
    if ((i % 2 == 0)); then peer=$(best "$peer" "$(fio_mib_per_s "$rw" "$bs" "$depth")"); fi
  done
  ratio=$(python3 -c 'import sys; a, b = map(float, sys.argv[1:]); print("%.3f" % (a / b if b else 0))' \
    "$ours" "$peer")
  printf '%-18s %10s %10s %8s\n' "$name" "$ours" "$peer" "$ratio"
done <<'MODES'
sequential-read  1 0 read      1m 8
sequential-write 1 1 write     1m 8
random-read      0 0 randread  4k 1
random-write     0 1 randwrite 4k 1
MODES
echo "target: ratio >= 0.9 in every mode (c1 reports whole MiB/s, truncated)"
