# The dependent-chain CPU tests, 500 ms each, on one thread and on every processor.
run="$BUILD/libqelv/tools/qelv-run/qelv-run"
cpus=$(nproc)
for t in b8 b9 b10; do
  printf '%-4s 1 thread: %s ops/s   %s threads: %s ops/s\n' "$t" "$("$run" $t 500 1)" \
    "$cpus" "$("$run" $t 500 "$cpus")"
done
