# Throughput kernels (500 ms, one thread and every processor), load latency at two ring
# sizes, copy bandwidth and the copy kernel, each called through dlopen by qelv-run.
source "$(dirname "$0")/../lib/figures.sh"
run="$BUILD/libqelv/tools/qelv-run/qelv-run"
cpus=$(nproc)
echo "b11-b13: 500 ms on 1 thread, then on $cpus threads (about 5 s)"
for t in b11 b12 b13; do
  unit=GFLOP/s
  [[ $t == b13 ]] && unit=Gop/s
  printf '%-4s 1 thread: %-16s %s threads: %s\n' "$t" "$(grouped "$("$run" $t 500 1)" $unit)" \
    "$cpus" "$(grouped "$("$run" $t 500 "$cpus")" $unit)"
done
printf 'b11 with a duration of 0: %s (the failure value)\n' "$("$run" b11 0 1)"
echo "b6: load latency over random rings of 32 KiB and 64 MiB (about 10 s)"
latency() {  # the ns_per_load and loads of b6's record
  sed -E 's/.*"ns_per_load":([^,]*),"loads":([^}]*)}.*/\1 \2/' <<<"$1"
}
for kib in 32 65536; do
  read -r ns loads <<<"$(latency "$("$run" b6 $kib)")"
  printf 'b6  %6s KiB ring: %s per load over %s loads\n' "$kib" "$(grouped "$ns" ns)" \
    "$(si "$loads" "")"
done
read -r ns loads <<<"$(latency "$("$run" b6 0)")"
printf 'b6  size 0: %s ns over %s loads (not run)\n' "$ns" "$loads"
echo "b14: copy bandwidth, 64 MiB per thread, best of five 400 ms trials"
printf 'b14 64 MiB per thread: %s\n' "$(grouped "$("$run" b14 67108864)" MB/s)"
for count in 100 64 0; do
  printf 'a1  count %3s moved %s bytes\n' "$count" "$("$run" a1 $count)"
done
