# The six GPU exports on Mesa's lavapipe (a Vulkan device that runs on the CPU), pinned so
# the demo shows the same device on every machine; b7 runs one pass (about 2 GiB).
run="$BUILD/libqelv/tools/qelv-run/qelv-run"
export VK_DRIVER_FILES=/usr/share/vulkan/icd.d/lvp_icd.x86_64.json
printf 'c2 primary device: %s\n' "$("$run" c2)"
printf 'c3 every device:   %s\n' "$("$run" c3)"
printf 'b1 compute, 3 dispatches (GFLOP/s): %s\n' "$("$run" b1 3 0)"
printf 'b2 fill, host-visible (MiB/s):      %s\n' "$("$run" b2 0)"
printf 'b3 fill, device-only (MiB/s):       %s\n' "$("$run" b3 0)"
printf 'b7 video memory, one pass (ms):     %s\n' "$("$run" b7 1 0)"
printf 'c2 with no driver at all: "%s"  b1: %s\n' \
  "$(VK_DRIVER_FILES=/nonexistent.json "$run" c2)" "$(VK_DRIVER_FILES=/nonexistent.json "$run" b1 1 0)"
