// The neural-engine exports as a caller sees them, through dlopen, on the generated models.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <future>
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

// A FIFO where the model should be is refused without waiting for a writer, and the call
// that met it leaves nothing held that would keep a later call from running. Each call
// runs on a thread of its own, waited for up to a bound far above what it needs; a call
// still stuck on the FIFO is then released by opening its writing end.
TEST(NpuExports, AFifoAsTheModelFailsWithoutBlockingLaterCalls) {
  constexpr auto kBound = std::chrono::seconds(30);
  constexpr auto kReady = std::future_status::ready;
  char dir[] = "/tmp/qelv-npu-fifo-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string fifo = std::string(dir) + "/model.onnx";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  using NpuTest = qelv::NamedExport<decltype(&d3)>;  // d3 and d2 share one signature
  struct Case {
    NpuTest onFifo;
    std::string failure;
    NpuTest later;
    std::string model;
  };
  const auto d2 = QELV_NAMED_TEST_EXPORT(d2);
  const auto d3 = QELV_NAMED_TEST_EXPORT(d3);
  for (const Case& c : {Case{d3, R"({"t":-1,"n":0})", d2, kNhwc}, Case{d2, "[]", d3, kNchw}}) {
    auto stuck =
        std::async(std::launch::async, [&] { return call(c.onFifo.fn, fifo.c_str(), 0.3); });
    EXPECT_TRUE(stuck.wait_for(kBound) == kReady) << c.onFifo.name << " waits on the FIFO";
    auto later =
        std::async(std::launch::async, [&] { return call(c.later.fn, c.model.c_str(), 0.3); });
    EXPECT_TRUE(later.wait_for(kBound) == kReady)
        << c.later.name << " waits behind the call on the FIFO";
    while (stuck.wait_for(std::chrono::milliseconds(10)) != kReady) {
      const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (writer >= 0) close(writer);
    }
    EXPECT_EQ(stuck.get(), c.failure) << c.onFifo.name;
    const auto result = nlohmann::json::parse(later.get());
    if (result.is_array())
      EXPECT_FALSE(result.empty()) << c.later.name;
    else
      EXPECT_GT(result.at("t").get<double>(), 0.0) << c.later.name << " " << result;
  }
  std::remove(fifo.c_str());
  rmdir(dir);
}

TEST(NpuExports, FreeingNullIsHarmless) {
  auto release = QELV_TEST_EXPORT(d2_free);
  ASSERT_TRUE(release);
  release(nullptr);
}

}  // namespace
