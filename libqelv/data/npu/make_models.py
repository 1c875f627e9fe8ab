#!/usr/bin/python3
"""Writes the two small ONNX models of the neural-engine tests.

npu-nchw-300.onnx takes "image" of shape [1, 3, 300, 300] (the throughput test's input);
npu-nhwc-256.onnx takes "pixels" of shape [1, 256, 256, 3] (the latency test's input) and
transposes it to channels-first. Both are a few 3x3 convolutions with ReLU, ending in a
global average pool so that a prediction's output stays small. Weights come from a fixed
seed, so the files are the same on every run.

usage: make_models.py OUT_DIR          write both models
       make_models.py --check OUT_DIR  exit 1 unless the files there match what it writes
"""
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

OPSET = 13
# (output channels, stride) of each convolution.
LAYERS = [(16, 2), (32, 2), (32, 1), (64, 2)]


def conv_stack(first_input, channels, rng):
    nodes, weights, previous = [], [], first_input
    for i, (out_channels, stride) in enumerate(LAYERS):
        w = rng.standard_normal((out_channels, channels, 3, 3)).astype(np.float32) * 0.1
        b = rng.standard_normal(out_channels).astype(np.float32) * 0.01
        weights += [numpy_helper.from_array(w, f"w{i}"), numpy_helper.from_array(b, f"b{i}")]
        # OpenCV's importer refuses a Conv without kernel_shape.
        nodes.append(helper.make_node("Conv", [previous, f"w{i}", f"b{i}"], [f"c{i}"],
                                      kernel_shape=[3, 3], strides=[stride, stride],
                                      pads=[1, 1, 1, 1]))
        nodes.append(helper.make_node("Relu", [f"c{i}"], [f"r{i}"]))
        previous, channels = f"r{i}", out_channels
    nodes.append(helper.make_node("GlobalAveragePool", [previous], ["pooled"]))
    nodes.append(helper.make_node("Flatten", ["pooled"], ["features"], axis=1))
    return nodes, weights


def model(name, input_name, shape, channels_last, seed):
    rng = np.random.default_rng(seed)
    nodes, first = [], input_name
    if channels_last:
        nodes.append(helper.make_node("Transpose", [input_name], ["nchw"], perm=[0, 3, 1, 2]))
        first = "nchw"
    stack, weights = conv_stack(first, shape[3] if channels_last else shape[1], rng)
    graph = helper.make_graph(
        nodes + stack, name,
        [helper.make_tensor_value_info(input_name, TensorProto.FLOAT, shape)],
        [helper.make_tensor_value_info("features", TensorProto.FLOAT, [1, LAYERS[-1][0]])],
        initializer=weights)
    m = helper.make_model(graph, producer_name="velmora-npu-models",
                          opset_imports=[helper.make_opsetid("", OPSET)])
    m.ir_version = 7
    onnx.checker.check_model(m)
    return m.SerializeToString(deterministic=True)


MODELS = {
    "npu-nchw-300.onnx": lambda: model("nchw300", "image", [1, 3, 300, 300], False, 300),
    "npu-nhwc-256.onnx": lambda: model("nhwc256", "pixels", [1, 256, 256, 3], True, 256),
}


def main(argv):
    check = len(argv) == 3 and argv[1] == "--check"
    if len(argv) != (3 if check else 2):
        sys.exit(__doc__)
    out_dir = argv[-1]
    for file_name, make in MODELS.items():
        data, path = make(), f"{out_dir}/{file_name}"
        if check:
            with open(path, "rb") as f:
                if f.read() != data:
                    sys.exit(f"{path} differs from what make_models.py writes")
        else:
            with open(path, "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main(sys.argv)
