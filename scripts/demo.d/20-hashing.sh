# BLAKE3 hashing and parallel gzip of the built-in corpus, 1 s each; then the stress
# check, which never returns on a sound machine, for a few seconds in a child.
run="$BUILD/libqelv/tools/qelv-run/qelv-run"
printf 'b4 BLAKE3:              %s MiB/s\n' "$("$run" b4 1000)"
printf 'b5 gzip, one thread:    %s MiB/s\n' "$("$run" b5 1000 1)"
printf 'b5 gzip, %2d threads:    %s MiB/s\n' "$(nproc)" "$("$run" b5 1000 0)"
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
