# Process-spawn test (os1: milliseconds for all children) and file-creation test (os2:
# mean milliseconds per file), each called through dlopen by qelv-run.
run="$BUILD/libqelv/tools/qelv-run/qelv-run"
printf 'os1 100 children, 1 thread:                   %s ms\n' "$("$run" os1 100 0 0 1)"
printf 'os1 100 children, 4 threads, 64 MiB, 10 vars: %s ms\n' "$("$run" os1 100 64 10 4)"
printf 'os1 all arguments 0 (one child):              %s ms\n' "$("$run" os1 0 0 0 0)"
printf 'os2 200 files of 4 KiB text, 1 thread:        %s ms per file\n' "$("$run" os2 200 4096 1 1 2)"
printf 'os2 200 files of 4 KiB .bin, 4 threads:       %s ms per file\n' "$("$run" os2 200 4096 4 4 1)"
printf 'os2 no files:                                 %s\n' "$("$run" os2 0 4096 1 1 2)"
