# The storage test in its four modes on a scratch folder under /tmp, five seconds each
# after the prefill, with the file cache off (O_DIRECT); then a folder that does not exist,
# which gives 0 after its run, and the error text, which no run sets. The folder is
# removed when the step ends.
source "$(dirname "$0")/../lib/figures.sh"
run="$BUILD/libqelv/tools/qelv-run/qelv-run"
dir=$(mktemp -d /tmp/qelv-storage-demo-XXXXXX)
trap 'rm -rf "$dir"' EXIT
echo "c1: four modes, 5 s each after the prefill (about 25 s)"
for mode in "1 0 sequential read" "1 1 sequential write" "0 0 random read" "0 1 random write"; do
  set -- $mode
  printf 'c1 %-17s %s\n' "$3 $4:" "$(grouped "$("$run" c1 "$1" "$2" "$dir")" MiB/s)"
done
printf 'scratch file: %s\n' "$(grouped "$(stat -c %s "$dir/velmora.deleteme")" bytes)"
printf 'c1 on a missing folder: %s MiB/s\n' "$("$run" c1 0 0 "$dir/missing")"
printf 'c1_last_error: %s\n' "$("$run" c1_last_error)"
