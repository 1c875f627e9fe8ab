// The C entries of the neural-engine tests. Each makes one NpuTest, runs one test and
// returns its JSON text in a malloc'ed string that npu_free_string releases. A null
// model path gives the failure texts, as a missing file does.
#pragma once

namespace qelv::npu {

// Declared only: the exports include this header and need none of the tests' machinery.
struct NpuEnvironment;

// On the ONNX runtime, logging through syslog.
char* npu_test_tops(const char* model_path, double seconds);
char* npu_test_latency(const char* model_path, double seconds);
void npu_free_string(char* text);

// The same on the runtime and log sink given.
char* npu_test_tops(const char* model_path, double seconds, const NpuEnvironment& environment);
char* npu_test_latency(const char* model_path, double seconds, const NpuEnvironment& environment);

// The throughput test's text when even the JSON writer fails.
inline constexpr const char* kTopsFallbackText = R"({"t":-1,"n":0})";

}  // namespace qelv::npu
