#!/usr/bin/env bash
# Hashing and compression against their peers, one line per figure:
#   name  ours  peer  ratio (ours / peer)  target
# b4 (BLAKE3) against b3sum --num-threads 1 on data in memory (a tmpfs file);
# b5 (parallel gzip of the built-in corpus) against pigz on the corpus from tmpfs.
# Uses the Release build in $BUILD (default build/release; scripts/demo makes it).
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD=${BUILD:-$PWD/build/release}
run="$BUILD/libqelv/tools/qelv-run/qelv-run"
if [[ ! -x $run ]]; then
  echo "bench/hashing: no build at $BUILD (run scripts/demo, or set BUILD)" >&2
  exit 1
fi
seconds=${BENCH_SECONDS:-3}
tmp=$(mktemp -d /dev/shm/qelv-bench.XXXXXX)
trap 'rm -rf "$tmp"' EXIT

# repeat_for SECONDS CMD...: runs CMD until SECONDS have passed; prints "runs elapsed_ns".
repeat_for() {
  local limit=$(($1 * 1000000000)) start now runs=0
  shift
  start=$(date +%s%N)
  while :; do
    "$@" >/dev/null
    runs=$((runs + 1))
    now=$(date +%s%N)
    (((now - start) >= limit)) && break
  done
  echo "$runs $((now - start))"
}

# report NAME OURS PEER TARGET: MiB/s figures, ratio ours / peer.
report() {
  awk -v n="$1" -v o="$2" -v p="$3" -v t="$4" 'BEGIN {
    printf "%-32s %10.1f MiB/s  %10.1f MiB/s  ratio %5.2f  (target >= %s)\n", n, o, p, o / p, t }'
}

mib_s() {  # mib_s BYTES_PER_RUN "RUNS NS"
  read -r runs ns <<<"$2"
  awk -v b="$1" -v r="$runs" -v ns="$ns" 'BEGIN { print b * r / 1048576 / (ns / 1e9) }'
}

# BLAKE3: 1 GiB of random data in tmpfs, hashed by b3sum on one thread.
hash_file="$tmp/random.bin"
head -c $((1 << 30)) /dev/urandom >"$hash_file"
b3sum --num-threads 1 "$hash_file" >/dev/null  # warm up
ours=$("$run" b4 $((seconds * 1000)))
peer=$(mib_s $((1 << 30)) "$(repeat_for "$seconds" b3sum --num-threads 1 "$hash_file")")
report "b4 vs b3sum --num-threads 1" "$ours" "$peer" 0.9
rm -f "$hash_file"

# Parallel gzip of the corpus, all threads and one thread.
corpus="$tmp/xml-corpus.bin"
cp libqelv/data/xml-corpus.bin "$corpus"
size=$(stat -c %s "$corpus")
gzip_to_null() { pigz "$@" <"$corpus" >/dev/null; }
ours=$("$run" b5 $((seconds * 1000)) 0)
peer=$(mib_s "$size" "$(repeat_for "$seconds" gzip_to_null -3 -b 128)")
report "b5 all threads vs pigz -3 -b 128" "$ours" "$peer" 1.5
ours=$("$run" b5 $((seconds * 1000)) 1)
peer=$(mib_s "$size" "$(repeat_for "$seconds" gzip_to_null -p 1 -3)")
report "b5 one thread vs pigz -p 1 -3" "$ours" "$peer" 1.5
