# The neural-engine tests on the generated ONNX models, run by OpenCV DNN on the CPU:
# d3 searches the stream count (up to six 0.8 s runs) and then runs 2 s; d2 times
# predictions for 1 s.
run="$BUILD/libqelv/tools/qelv-run/qelv-run"
models=libqelv/data/npu
printf 'd3 throughput [1, 3, 300, 300]: %s\n' "$("$run" d3 "$models/npu-nchw-300.onnx" 2)"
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
