// The neural-engine tests on a scripted runtime: every failure form with its log line,
// the streams and their queues, and whole runs through the C entries.
#include "npu/tops_and_latency.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>

#include "npu/npu_entries.h"
#include "platform/model_runtime_fake.h"

namespace qelv::npu {
namespace {

using platform::FakeModelRuntime;
using platform::FakeModelScript;
using platform::PredictionStreams;
using platform::RecordingLogSink;
using Messages = std::vector<std::string>;

const std::string kModel = QELV_NPU_MODELS "/npu-nchw-300.onnx";  // exists; the fake ignores it
const std::string kMissing = QELV_NPU_MODELS "/no-such-model.onnx";
// The fake's text for a scripted prediction error; log messages are compared whole, so it must
// match exactly.
const std::string kInjected = "injected prediction failure";

// Owns the string a C entry returned and releases it through the matching entry. str() makes a
// copy, so the result outlives the temporary that tops and latency create.
struct Text {
  explicit Text(char* t) : text(t) {}
  ~Text() { npu_free_string(text); }
  std::string str() const { return text; }
  char* text;
};

// Each test starts with a fake on the default script and an empty log. tops and latency go through
// the C entries, so each call makes a new NpuTest, while the fake's counters and the log carry on
// from call to call.
class NpuTestsTest : public ::testing::Test {
 protected:
  template <typename Edit>
  void script(Edit edit) {
    FakeModelScript s;
    edit(s);
    // Replaces the whole fake, so its prediction count and scope list start again, but the sink
    // keeps its earlier messages.
    runtime = std::make_unique<FakeModelRuntime>(std::move(s));
  }
  // Search steps long enough that a stream always completes a prediction, even when its
  // thread is held up on a loaded machine.
  NpuEnvironment environment() { return {*runtime, sink, 0.1}; }
  std::string tops(const char* path, double seconds) {
    return Text(npu_test_tops(path, seconds, environment())).str();
  }
  std::string latency(const char* path, double seconds) {
    return Text(npu_test_latency(path, seconds, environment())).str();
  }

  std::unique_ptr<FakeModelRuntime> runtime = std::make_unique<FakeModelRuntime>(FakeModelScript{});
  RecordingLogSink sink;
};

TEST_F(NpuTestsTest, MissingOrNullPathGivesTheFailureTextsAndTheNotFoundDescription) {
  struct Case {
    const char* path;
    std::string shown;
  };
  Messages expected;
  // The expected lines are gathered in call order, throughput before latency for each path. One
  // line per call is right here, since the loader returns a missing file's error without logging
  // it.
  for (const Case& c : {Case{kMissing.c_str(), kMissing}, Case{nullptr, "(null)"}, Case{"", ""}}) {
    EXPECT_EQ(tops(c.path, 1.0), R"({"t":-1,"n":0})") << c.shown;
    EXPECT_EQ(latency(c.path, 1.0), "[]") << c.shown;
    expected.push_back("Failed to load MLPackage model: Model file not found at " + c.shown);
    expected.push_back("Failed to load MLPackage model for latency test: Model file not found at " +
                       c.shown);
  }
  EXPECT_EQ(sink.messages(), expected);
  // The existence check comes before the runtime is asked, so the fake has seen no configuration.
  EXPECT_FALSE(runtime->lastConfiguration()) << "nothing was loaded";
}

TEST_F(NpuTestsTest, NotFoundErrorCarriesItsDomainAndCode) {
  NpuTest test(environment());
  platform::NSError error;
  EXPECT_EQ(test.loadMLPackageModelAtPath(kMissing, &error), nullptr);
  EXPECT_EQ(error.domain, "com.benchmark.mlpackage");
  EXPECT_EQ(error.code, 404);
  EXPECT_EQ(error.localizedDescription, "Model file not found at " + kMissing);
  // Passing no error object is allowed; the result is still null.
  EXPECT_EQ(test.loadMLPackageModelAtPath(kMissing, nullptr), nullptr);
}

TEST_F(NpuTestsTest, LoadFailureIsLoggedByTheLoaderAndByTheTest) {
  script([](FakeModelScript& s) {
    s.loadError = platform::NSError{"com.velmora.npu.runtime", 2, "not a model"};
  });
  EXPECT_EQ(tops(kModel.c_str(), 1.0), R"({"t":-1,"n":0})");
  EXPECT_EQ(latency(kModel.c_str(), 1.0), "[]");
  // Each test gives two lines: the loader logs the runtime's error, then the test logs the same
  // description under its own prefix.
  EXPECT_EQ(
      sink.messages(),
      (Messages{"Failed to load model: not a model", "Failed to load MLPackage model: not a model",
                "Failed to load model: not a model",
                "Failed to load MLPackage model for latency test: not a model"}));
  for (const auto& r : sink.records()) {
    EXPECT_EQ(r.subsystem, "com.velmora.npu");
    EXPECT_EQ(r.category, "benchmark");
  }
}

TEST_F(NpuTestsTest, LoadsWithCpuAndNeuralEngineOnTheDefaultDevice) {
  NpuTest test(environment());
  ASSERT_NE(test.loadMLPackageModelAtPath(kModel, nullptr), nullptr);
  const auto config = runtime->lastConfiguration();
  ASSERT_TRUE(config);
  EXPECT_EQ(config->computeUnits, platform::MLComputeUnits::CPUAndNeuralEngine);
  EXPECT_NE(config->preferredMetalDevice, nullptr);
}

TEST_F(NpuTestsTest, WarmupErrorFailsBothTests) {
  // The very first prediction fails, which is a warm-up in both tests. Each returns at once, hence
  // one line per test and not one per warm-up.
  script([](FakeModelScript& s) { s.failFromPrediction = 1; });
  EXPECT_EQ(tops(kModel.c_str(), 1.0), R"({"t":-1,"n":0})");
  EXPECT_EQ(latency(kModel.c_str(), 1.0), "[]");
  EXPECT_EQ(sink.messages(),
            (Messages{"Warmup error: " + kInjected, "Latency warmup error: " + kInjected}));
}

TEST_F(NpuTestsTest, InputOfTheWrongShapeIsAPredictionError) {
  // The scripted shape fits neither test's input. Loading and making the input still succeed, so
  // the mismatch first shows in the first warm-up.
  script([](FakeModelScript& s) { s.description = {{{"image", {1, 3, 224, 224}}}}; });
  EXPECT_EQ(tops(kModel.c_str(), 1.0), R"({"t":-1,"n":0})");
  EXPECT_EQ(latency(kModel.c_str(), 1.0), "[]");
  EXPECT_EQ(sink.messages(),
            (Messages{"Warmup error: The input 'image' has shape [1, 3, 300, 300] but the model "
                      "takes [1, 3, 224, 224]",
                      "Latency warmup error: The input 'image' has shape [1, 256, 256, 3] but the "
                      "model takes [1, 3, 224, 224]"}));
}

TEST_F(NpuTestsTest, InputOrProviderThatCannotBeMadeFailsBothTests) {
  script([](FakeModelScript& s) { s.failMultiArrays = true; });
  EXPECT_EQ(tops(kModel.c_str(), 1.0), R"({"t":-1,"n":0})");
  EXPECT_EQ(latency(kModel.c_str(), 1.0), "[]");
  // A feature provider refuses an empty feature name.
  script([](FakeModelScript& s) { s.description = {{{"", {1, -1, -1, -1}}}}; });
  EXPECT_EQ(tops(kModel.c_str(), 1.0), R"({"t":-1,"n":0})");
  EXPECT_EQ(latency(kModel.c_str(), 1.0), "[]");
  EXPECT_EQ(
      sink.messages(),
      (Messages{"Failed to create input array: injected multi-array failure",
                "Failed to create input array for latency test: injected multi-array failure",
                "Failed to create feature provider: A feature name is empty",
                "Failed to create feature provider for latency test: A feature name is empty"}));
  // Counts the second fake only, as script replaced the first. Both tests gave up before their
  // warm-ups.
  EXPECT_EQ(runtime->predictions(), 0);
}

TEST_F(NpuTestsTest, ErrorInTheFirstPoolRunLeavesNoRate) {
  script(
      [](FakeModelScript& s) { s.failFromPrediction = 4; });  // the first after the three warm-ups
  EXPECT_EQ(tops(kModel.c_str(), 1.0), R"({"t":-1,"n":0})");
  // The search gets no rate for one stream and stops there, so no larger pool adds further error
  // lines.
  EXPECT_EQ(sink.messages(), Messages{"Inference error: " + kInjected});
}

TEST_F(NpuTestsTest, ErrorInALaterPoolRunKeepsTheBestCountSoFar) {
  // The one-stream step succeeds and the two-stream step fails, so the search ends with a count of
  // 1. The final run then uses stream 0 alone, whose provider is not the failing one, and gives a
  // figure.
  script([](FakeModelScript& s) {
    s.failForProviderNumber = 2;
  });  // stream 1 exists from the two-stream step on
  const auto result = nlohmann::json::parse(tops(kModel.c_str(), 0.05));
  EXPECT_EQ(result["n"], 1);
  EXPECT_GT(result["t"].get<double>(), 0.0);
  // A single line shows that the failing stream stopped at its first error and that the final run
  // met none.
  EXPECT_EQ(sink.messages(), Messages{"Inference error: " + kInjected});
}

TEST_F(NpuTestsTest, ErrorInTheLatencyLoopKeepsTheLatenciesBefore) {
  script([](FakeModelScript& s) {
    s.failFromPrediction = 10 + 6;
  });  // after the ten warm-ups and five timed ones
  // The 30 s are only an upper limit: prediction 16 fails and ends the loop long before.
  const auto result = nlohmann::json::parse(latency(kModel.c_str(), 30.0));
  ASSERT_EQ(result.size(), 5u);
  for (const auto& ms : result) EXPECT_GT(ms.get<double>(), 0.0);
  EXPECT_EQ(sink.messages(), Messages{"Latency inference error: " + kInjected});
}

TEST_F(NpuTestsTest, DurationZero) {
  // The search steps take their length from the environment, 0.1 s here, and so find a rate; the
  // final run of 0 s makes no prediction and turns the result into a failure.
  EXPECT_EQ(tops(kModel.c_str(), 0.0), R"({"t":-1,"n":0})");  // after a search that ran
  // More than the three warm-ups, which shows that the search did predict.
  EXPECT_GT(runtime->predictions(), 3);
  EXPECT_EQ(latency(kModel.c_str(), 0.0), "[]");
  // Only the latency test logs an empty run; the throughput test returns its failure text without
  // a line.
  EXPECT_EQ(sink.messages(), Messages{"No successful inferences completed during latency test"});
}

TEST_F(NpuTestsTest, RunsGiveAPositiveFigureAndOneLatencyPerPrediction) {
  const auto result = nlohmann::json::parse(tops(kModel.c_str(), 0.05));
  EXPECT_GT(result["t"].get<double>(), 0.0);
  const int n = result["n"];
  // Which count wins depends on the machine's timing, so each step of the search is accepted.
  EXPECT_TRUE(n == 1 || n == 2 || n == 4 || n == 8 || n == 16 || n == 32) << n;

  const int64_t before = runtime->predictions();
  const auto latencies = nlohmann::json::parse(latency(kModel.c_str(), 0.05));
  ASSERT_TRUE(latencies.is_array());
  EXPECT_FALSE(latencies.empty());
  // The ten warm-ups are predictions too but give no latency, so they are taken off.
  EXPECT_EQ(static_cast<int64_t>(latencies.size()), runtime->predictions() - before - 10);
  for (const auto& ms : latencies) EXPECT_GE(ms.get<double>(), 0.2) << "predictions take 200 us";
  EXPECT_TRUE(sink.messages().empty());
  // The list is in call order: one scope for each test, throughput first.
  EXPECT_EQ(runtime->scopes(), (std::vector{PredictionStreams::Many, PredictionStreams::One}));
}

// The scope is held across the process: a load reads the model file, which can wait
// (a slow or odd file), so it must come before the scope is taken, or every other call
// would wait too; only the import after the read is serialised, by the runtime itself.
// A failed load never takes the scope.
TEST_F(NpuTestsTest, ModelsLoadBeforeTheRuntimeScopeIsTaken) {
  EXPECT_NE(tops(kModel.c_str(), 0.05), R"({"t":-1,"n":0})");
  EXPECT_NE(latency(kModel.c_str(), 0.05), "[]");
  EXPECT_EQ(runtime->loadsWithinAScope(), 0);
  EXPECT_EQ(runtime->scopes(), (std::vector{PredictionStreams::Many, PredictionStreams::One}));

  script([](FakeModelScript& s) {
    s.loadError = platform::NSError{"com.velmora.npu.runtime", 2, "not a model"};
  });
  EXPECT_EQ(tops(kModel.c_str(), 0.05), R"({"t":-1,"n":0})");
  EXPECT_EQ(latency(kModel.c_str(), 0.05), "[]");
  // This fake is new since the script call, so the two scopes of the successful runs above are not
  // in its list.
  EXPECT_TRUE(runtime->scopes().empty());
}

TEST_F(NpuTestsTest, StreamsHaveTheirOwnInputsAndLabelledSerialQueues) {
  NpuTest test(environment());
  EXPECT_EQ(test.benchmarkQueue().label(), "com.velmora.npu");
  EXPECT_EQ(test.benchmarkQueue().attributes(), platform::DispatchQueueAttr::Concurrent);
  EXPECT_EQ(test.log().subsystem(), "com.velmora.npu");
  EXPECT_EQ(test.log().category(), "benchmark");

  auto model = test.loadMLPackageModelAtPath(kModel, nullptr);
  ASSERT_NE(model, nullptr);
  NpuStreams streams;
  ASSERT_TRUE(test.ensureStreams(*model, "image", streams, 1));
  ASSERT_TRUE(test.ensureStreams(*model, "image", streams, 8));
  const auto first = streams.providers[0];
  // Asking for 4 when 8 exist removes nothing; the sizes checked next stay at 8.
  ASSERT_TRUE(test.ensureStreams(*model, "image", streams, 4));  // never fewer
  ASSERT_EQ(streams.providers.size(), 8u);
  ASSERT_EQ(streams.queues.size(), 8u);
  EXPECT_EQ(streams.providers[0], first) << "made once and kept";
  for (std::size_t k = 0; k < 8; ++k) {
    EXPECT_EQ(streams.queues[k]->label(), "com.velmora.npu.stream" + std::to_string(k));
    EXPECT_EQ(streams.queues[k]->attributes(), platform::DispatchQueueAttr::Serial);
    EXPECT_NE(streams.providers[k]->featureValueFor("image"), nullptr);
  }
  // Separate input objects, so concurrent streams do not read the same array.
  EXPECT_NE(streams.providers[0]->featureValueFor("image"),
            streams.providers[1]->featureValueFor("image"));

  const NpuPoolResult run = test.runPool(*model, streams, 8, 0.05);
  EXPECT_FALSE(run.failed);
  EXPECT_GT(run.predictions, 0);
  // Without an error, a stream leaves its loop only once its deadline has passed, so no elapsed
  // time, and hence no mean, is below the duration.
  EXPECT_GE(run.meanSeconds, 0.05) << "each stream runs until its deadline";
  // With no streams nothing enters the group, the wait returns at once and the mean is set to 0
  // instead of dividing by zero.
  EXPECT_EQ(test.runPool(*model, streams, 0, 0.05).meanSeconds, 0.0);
}

TEST_F(NpuTestsTest, RandomInputIsHalfFloatsSpreadOverMinusOneToOne) {
  NpuTest test(environment());
  const auto input = test.createRandomInputWithShape({1, 256, 256, 3}, nullptr);
  ASSERT_NE(input, nullptr);
  // 256 * 256 * 3 values, which is 48 full chunks of the random buffer, so the checks below also
  // cover values written after the first chunk.
  ASSERT_EQ(input->count(), 196'608u);
  // The starting low and high lie outside the range on the wrong sides, so the first value
  // replaces both.
  double sum = 0, low = 2, high = -2;
  for (std::size_t i = 0; i < input->count(); ++i) {
    const double v = static_cast<double>(std::bit_cast<_Float16>(input->dataPointer()[i]));
    sum += v;
    low = std::min(low, v);
    high = std::max(high, v);
  }
  EXPECT_GE(low, -1.0);
  EXPECT_LE(high, 1.0);
  // About 0.5 % of uniform values lie below -0.99, roughly 980 of these, so a run without one is
  // practically impossible. The same holds above 0.99.
  EXPECT_LT(low, -0.99);
  EXPECT_GT(high, 0.99);
  // The mean of this many uniform values strays by about 0.0013, so 0.02 leaves some fifteen times
  // that and still catches a shifted range.
  EXPECT_NEAR(sum / static_cast<double>(input->count()), 0.0, 0.02);

  platform::NSError error;
  // The runtime refuses a dimension of zero; the null result and the runtime's own error text are
  // passed on unchanged.
  EXPECT_EQ(test.createRandomInputWithShape({1, 0, 3}, &error), nullptr);
  EXPECT_EQ(error.localizedDescription, "Cannot make a multi-array of shape [1, 0, 3]");
}

}  // namespace
}  // namespace qelv::npu
