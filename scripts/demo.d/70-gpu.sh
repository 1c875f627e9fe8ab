# The six GPU exports on Mesa's lavapipe (a Vulkan device that runs on the CPU), pinned so
# the demo shows the same device on every machine; b7 runs one pass (about 2 GiB).
source "$(dirname "$0")/../lib/figures.sh"
run="$BUILD/libqelv/tools/qelv-run/qelv-run"
export VK_DRIVER_FILES=/usr/share/vulkan/icd.d/lvp_icd.x86_64.json
printf 'c2 primary device: %s\n' "$("$run" c2)"
printf 'c3 every device:   %s\n' "$("$run" c3)"
# The GPU tests print their record; the figure is its "value".
value() { sed -E 's/.*"value":(-?[0-9]+).*/\1/' <<<"$1"; }
echo "b1, b2, b3, b7 on lavapipe (b7 writes and checks about 2 GiB: tens of seconds)"
printf 'b1 compute, 3 dispatches: %s\n' "$(grouped "$(value "$("$run" b1 3 0)")" GFLOP/s)"
printf 'b2 fill, host-visible:    %s\n' "$(grouped "$(value "$("$run" b2 0)")" MiB/s)"
printf 'b3 fill, device-only:     %s\n' "$(grouped "$(value "$("$run" b3 0)")" MiB/s)"
printf 'b7 video memory, 1 pass:  %s\n' "$(grouped "$(value "$("$run" b7 1 0)")" ms)"
printf 'c2 with no driver at all: "%s"  b1: %s\n' \
  "$(VK_DRIVER_FILES=/nonexistent.json "$run" c2)" "$(VK_DRIVER_FILES=/nonexistent.json "$run" b1 1 0)"
