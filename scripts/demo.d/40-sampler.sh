# The sensor sampler in both modes. On Linux the display report, disk listing and
# registry tools are absent, so "-info" prints the empty form and the shell reports the
# missing registry tool on standard error during "-s".
sampler="$BUILD/sampler/qelvlib_s"
echo "qelvlib_s -info: $("$sampler" -info)"
echo "qelvlib_s -s:    $("$sampler" -s 2>/dev/null)"
