/*
 * Bridges C callers to NpuTest: an entry turns the path into an optional string, runs one test on
 * an NpuTest of its own and hands back malloc'ed text. The entries without an environment forward
 * to those with one.
 */
#include "npu/npu_entries.h"

#include <cstdlib>

#include "npu/tops_and_latency.h"
#include "platform/model_runtime_onnx.h"

namespace qelv::npu {

namespace {

std::optional<std::string> pathText(const char* model_path) {
  if (model_path == nullptr) return std::nullopt;
  return std::string(model_path);
}

NpuEnvironment libraryEnvironment() {
  // Built on the first call and then shared by all later calls, so the reference put in the
  // environment stays valid after this function returns.
  static platform::OnnxModelRuntime runtime;
  return {runtime, platform::syslogSink()};
}

}  // namespace

char* npu_test_tops(const char* model_path, double seconds, const NpuEnvironment& environment) {
  NpuTest test(environment);
  const nlohmann::ordered_json result = test.npuTestTops(pathText(model_path), seconds);
  std::string text;
  try {
    text = result.dump();
  } catch (const nlohmann::json::exception&) {
    text = kTopsFallbackText;
  }
  // The caller owns this copy and releases it with npu_free_string.
  return heapCopy(text);
}

char* npu_test_latency(const char* model_path, double seconds, const NpuEnvironment& environment) {
  NpuTest test(environment);
  return test.npuTestLatency(pathText(model_path), seconds);
}

char* npu_test_tops(const char* model_path, double seconds) {
  return npu_test_tops(model_path, seconds, libraryEnvironment());
}

char* npu_test_latency(const char* model_path, double seconds) {
  return npu_test_latency(model_path, seconds, libraryEnvironment());
}

void npu_free_string(char* text) { std::free(text); }

}  // namespace qelv::npu
