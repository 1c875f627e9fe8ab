# BLAKE3 hashing and parallel gzip of the built-in corpus, 1 s each; then the stress
# check, which never returns on a sound machine, for a few seconds in a child.
source "$(dirname "$0")/../lib/figures.sh"
run="$BUILD/libqelv/tools/qelv-run/qelv-run"
echo "b4, b5: 1 s each (about 3 s)"
printf 'b4 BLAKE3:              %s\n' "$(grouped "$("$run" b4 1000)" MiB/s)"
printf 'b5 gzip, one thread:    %s\n' "$(grouped "$("$run" b5 1000 1)" MiB/s)"
printf 'b5 gzip, %2d threads:    %s\n' "$(nproc)" "$(grouped "$("$run" b5 1000 0)" MiB/s)"
echo "s1: the stress check on $(nproc) loops for 4 s"
"$run" s1 &
stress=$!
sleep 4
if kill -0 "$stress" 2>/dev/null; then
  kill "$stress"
  wait "$stress" 2>/dev/null || true
  echo "s1 stress check: still matching the built-in gzip copy after 4 s on $(nproc) loops (stopped)"
else
  wait "$stress" && echo "s1 stress check: returned, a loop met output that differs"
fi
