# Throughput kernels (500 ms, one thread and every processor), load latency at two ring
# sizes, copy bandwidth and the copy kernel, each called through dlopen by qelv-run.
run="$BUILD/libqelv/tools/qelv-run/qelv-run"
cpus=$(nproc)
for t in b11 b12 b13; do
  printf '%-4s 1 thread: %s   %s threads: %s\n' "$t" "$("$run" $t 500 1)" "$cpus" \
    "$("$run" $t 500 "$cpus")"
done
printf 'b11 with a duration of 0: %s\n' "$("$run" b11 0 1)"
for kib in 32 65536; do
  printf 'b6  %6s KiB ring: %s\n' "$kib" "$("$run" b6 $kib)"
done
printf 'b6  size 0: %s\n' "$("$run" b6 0)"
printf 'b14 64 MiB per thread: %s MB/s\n' "$("$run" b14 67108864)"
for count in 100 64 0; do
  printf 'a1  count %3s moved %s bytes\n' "$count" "$("$run" a1 $count)"
done
