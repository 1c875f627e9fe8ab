// The neural-engine exports as a caller sees them, through dlopen, on the generated models.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "lib/exports_testing.h"
#include "qelv.h"

namespace {

const std::string kNchw = QELV_NPU_MODELS "/npu-nchw-300.onnx";
const std::string kNhwc = QELV_NPU_MODELS "/npu-nhwc-256.onnx";

// Calls a test (d2 or d3, which share one signature) and frees its text with d2_free.
std::string call(decltype(&d3) test, const char* path, double seconds) {
  auto release = QELV_TEST_EXPORT(d2_free);
  if (!test || !release) return "";
  char* text = test(path, seconds);
  EXPECT_NE(text, nullptr);
  std::string copy = text ? text : "";
  release(text);
  return copy;
}

TEST(NpuExports, ThroughputOnTheModelGivesTopsAndAStreamCount) {
  const auto result = nlohmann::json::parse(call(QELV_TEST_EXPORT(d3), kNchw.c_str(), 0.3));
  EXPECT_GT(result.at("t").get<double>(), 0.0) << result;
  const int n = result.at("n");
  EXPECT_TRUE(n == 1 || n == 2 || n == 4 || n == 8 || n == 16 || n == 32) << result;
}

TEST(NpuExports, LatencyOnTheModelGivesMilliseconds) {
  const auto result = nlohmann::json::parse(call(QELV_TEST_EXPORT(d2), kNhwc.c_str(), 0.3));
  ASSERT_TRUE(result.is_array());
  ASSERT_FALSE(result.empty());
  for (const auto& ms : result) EXPECT_GT(ms.get<double>(), 0.0);
}

TEST(NpuExports, FailuresComeBackAsTheFailureTexts) {
  const std::string missing = QELV_NPU_MODELS "/missing.onnx";
  struct Case {
    const char* what;
    const char* throughputPath;
    const char* latencyPath;
  };
  const Case cases[] = {
      {"missing file", missing.c_str(), missing.c_str()},
      {"null path", nullptr, nullptr},
      {"not a model", QELV_NPU_MODELS "/make_models.py", QELV_NPU_MODELS "/make_models.py"},
      {"input of another shape", kNhwc.c_str(), kNchw.c_str()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(call(QELV_TEST_EXPORT(d3), c.throughputPath, 1.0), R"({"t":-1,"n":0})") << c.what;
    EXPECT_EQ(call(QELV_TEST_EXPORT(d2), c.latencyPath, 1.0), "[]") << c.what;
  }
  EXPECT_EQ(call(QELV_TEST_EXPORT(d2), kNhwc.c_str(), 0.0), "[]") << "duration 0";
}

TEST(NpuExports, FreeingNullIsHarmless) {
  auto release = QELV_TEST_EXPORT(d2_free);
  ASSERT_TRUE(release);
  release(nullptr);
}

}  // namespace
