# Figures as a person reads them, for the demo steps: three or four significant digits
# with the unit, and an SI prefix or thousands grouping. qelv-run itself prints the
# exact values (and --json for scripts); only the demo rounds.
#
#   si 837021257.78 ops/s   ->  837 M ops/s
#   si 8.37e9 FLOP/s        ->  8.37 G FLOP/s
#   grouped 5791.36 MiB/s   ->  5,791 MiB/s
#   grouped 147.25 MiB/s    ->  147.3 MiB/s
#   grouped 30 MiB/s        ->  30 MiB/s
# A value that is not a number (or a negative failure value) is shown as it is.

si() {  # si VALUE UNIT
  awk -v v="$1" -v unit="$2" 'BEGIN {
    if (v !~ /^-?[0-9.]+([eE][-+]?[0-9]+)?$/ || v < 0) { print v " " unit; exit }
    split("k M G T P", prefix, " ")
    p = 0
    while (v >= 999.5 && p < 5) { v /= 1000; p++ }
    digits = v >= 99.95 ? 0 : (v >= 9.995 ? 1 : 2)
    suffix = (p ? prefix[p] : "") (p && unit != "" ? " " : "") unit
    printf "%.*f%s\n", digits, v, (suffix != "" ? " " suffix : "")
  }'
}

grouped() {  # grouped VALUE UNIT
  awk -v v="$1" -v unit="$2" 'BEGIN {
    if (v !~ /^-?[0-9.]+([eE][-+]?[0-9]+)?$/ || v < 0) { print v " " unit; exit }
    if (v >= 999.5 || v ~ /^[0-9]+$/) {  # whole numbers keep no decimals
      s = sprintf("%.0f", v)
      out = ""
      while (length(s) > 3) { out = "," substr(s, length(s) - 2) out; s = substr(s, 1, length(s) - 3) }
      printf "%s%s %s\n", s, out, unit
    } else {
      digits = v >= 99.95 ? 1 : (v >= 9.995 ? 2 : 3)
      printf "%.*f %s\n", digits, v, unit
    }
  }'
}
