# Process-spawn test (os1: milliseconds for all children) and file-creation test (os2:
# mean milliseconds per file), each called through dlopen by qelv-run.
source "$(dirname "$0")/../lib/figures.sh"
run="$BUILD/libqelv/tools/qelv-run/qelv-run"
printf 'os1 100 children, 1 thread:                   %s\n' "$(grouped "$("$run" os1 100 0 0 1)" ms)"
printf 'os1 100 children, 4 threads, 64 MiB, 10 vars: %s\n' "$(grouped "$("$run" os1 100 64 10 4)" ms)"
printf 'os1 all arguments 0 (one child):              %s\n' "$(grouped "$("$run" os1 0 0 0 0)" ms)"
printf 'os2 200 files of 4 KiB text, 1 thread:        %s per file\n' "$(grouped "$("$run" os2 200 4096 1 1 2)" ms)"
printf 'os2 200 files of 4 KiB .bin, 4 threads:       %s per file\n' "$(grouped "$("$run" os2 200 4096 4 4 1)" ms)"
printf 'os2 no files:                                 %s\n' "$("$run" os2 0 4096 1 1 2)"
