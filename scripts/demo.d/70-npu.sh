# The neural-engine tests on the generated ONNX models, run by OpenCV DNN on the CPU:
# d3 searches the stream count (up to six 0.8 s runs) and then runs 2 s; d2 times
# predictions for 1 s.
source "$(dirname "$0")/../lib/figures.sh"
run="$BUILD/libqelv/tools/qelv-run/qelv-run"
models=libqelv/data/npu
echo "d3: stream search (up to six 0.8 s runs), then 2 s; d2: 1 s of single predictions"
tops=$("$run" d3 "$models/npu-nchw-300.onnx" 2)
t=$(sed -E 's/.*"t":([^,}]*).*/\1/' <<<"$tops")
n=$(sed -E 's/.*"n":([^,}]*).*/\1/' <<<"$tops")
printf 'd3 throughput [1, 3, 300, 300]: %s with %s streams\n' "$(grouped "$t" TOPS)" "$n"
latencies=$("$run" d2 "$models/npu-nhwc-256.onnx" 1)
/usr/bin/python3 - "$latencies" <<'PY'
import json, statistics, sys
ms = json.loads(sys.argv[1])
if ms:
    print(f"d2 latency [1, 256, 256, 3]: {len(ms)} predictions, median {statistics.median(ms):.2f} ms, "
          f"min {min(ms):.2f} ms, max {max(ms):.2f} ms")
else:
    print("d2 latency [1, 256, 256, 3]: []")
PY
printf 'd3 on a missing model:          %s\n' "$("$run" d3 /nonexistent/model.onnx 1)"
