# The dependent-chain CPU tests, 500 ms each, on one thread and on every processor.
source "$(dirname "$0")/../lib/figures.sh"
run="$BUILD/libqelv/tools/qelv-run/qelv-run"
cpus=$(nproc)
echo "b8-b10: 500 ms on 1 thread, then on $cpus threads (about 3 s)"
for t in b8 b9 b10; do
  printf '%-4s 1 thread: %-16s %s threads: %s\n' "$t" "$(si "$("$run" $t 500 1)" ops/s)" \
    "$cpus" "$(si "$("$run" $t 500 "$cpus")" ops/s)"
done
