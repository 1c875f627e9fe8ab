/*
 * Runs both tests on a model loaded through the runtime, feeding random half-precision input. The
 * throughput path warms up one stream, lets the search time pools of growing size, then measures
 * the chosen count once more for the caller's duration. The latency path warms up one provider and
 * times predictions singly on the calling thread. Each path loads first, then enters the runtime's
 * scope, then predicts; a failure along the way is logged and becomes the test's failure value.
 */
#include "npu/tops_and_latency.h"

#include <stdlib.h>

#include <bit>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <thread>

#include "platform/media_time.h"

namespace qelv::npu {

using platform::DispatchQueue;
using platform::DispatchQueueAttr;
using platform::MLFeatureProvider;
using platform::MLModel;
using platform::MLMultiArray;
using platform::NSError;

namespace {

constexpr const char* kSubsystem = "com.velmora.npu";
const std::vector<int64_t> kThroughputShape{1, 3, 300, 300};
const std::vector<int64_t> kLatencyShape{1, 256, 256, 3};
constexpr int kThroughputWarmups = 3;
constexpr int kLatencyWarmups = 10;

// x = a 32-bit random value times 2^-32, then x * 2 - 1 rounded to binary16, all in
// 32-bit float arithmetic: values in [-1, 1].
uint16_t randomHalf(uint32_t random) {
  // The conversion to float rounds, so 0xFFFFFFFF becomes 2^32 and ends as exactly 1. 0 ends as
  // -1, and 0x40000000 gives x = 0.25 and so -0.5.
  const float x = static_cast<float>(random) * 0x1p-32f;
  return std::bit_cast<uint16_t>(static_cast<_Float16>(x * 2.0f - 1.0f));
}

}  // namespace

nlohmann::ordered_json topsFailure() { return {{"t", -1}, {"n", 0}}; }

char* heapCopy(const std::string& text) {
  // One byte more than the size, for the terminating zero that the copy below takes along.
  char* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (copy == nullptr) throw std::bad_alloc();
  std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

NpuTest::NpuTest(const NpuEnvironment& environment)
    : _benchmarkQueue(DispatchQueue::create(kSubsystem, DispatchQueueAttr::Concurrent)),
      _log(kSubsystem, "benchmark", environment.logSink),
      runtime_(environment.runtime),
      searchSeconds_(environment.searchSeconds) {}

NpuTest::~NpuTest() = default;

void NpuTest::logError(const char* what, const NSError& error) const {
  _log.error(what + error.localizedDescription);
}

platform::MLModelConfiguration NpuTest::configurationWithANE() const {
  platform::MLModelConfiguration config;
  // The choice without the GPU is asked for from system version 13 on; before that, all units are
  // allowed.
  config.computeUnits = platform::isOperatingSystemAtLeastVersion(13, 0)
                            ? platform::MLComputeUnits::CPUAndNeuralEngine
                            : platform::MLComputeUnits::All;
  config.preferredMetalDevice = platform::MTLCreateSystemDefaultDevice();
  return config;
}

std::shared_ptr<MLModel> NpuTest::loadMLPackageModelAtPath(const std::optional<std::string>& path,
                                                           NSError* error) {
  // With an error code passed, exists does not throw: a path that cannot be examined counts as not
  // found.
  std::error_code ec;
  if (!path || !std::filesystem::exists(*path, ec)) {
    // A path that cannot be turned into text reads as "(null)", as a missing one would.
    platform::setError(error, "com.benchmark.mlpackage", 404,
                       "Model file not found at " + path.value_or("(null)"));
    return nullptr;
  }
  // Kept in a local because the caller may pass no error object, while the log line needs the
  // description either way.
  NSError loadError;
  auto model = runtime_.modelWithContentsOfURL(*path, configurationWithANE(), &loadError);
  if (model == nullptr) {
    logError("Failed to load model: ", loadError);
    if (error != nullptr) *error = loadError;
  }
  return model;
}

std::shared_ptr<MLMultiArray> NpuTest::createRandomInputWithShape(const std::vector<int64_t>& shape,
                                                                  NSError* error) {
  auto array = runtime_.newMultiArray(shape, platform::MLMultiArrayDataType::Float16, error);
  if (array == nullptr) return nullptr;
  // arc4random_buf yields the same uniform 32-bit values as one arc4random call per
  // element, without a system call for each of them.
  uint32_t random[4096];
  uint16_t* out = array->dataPointer();
  for (std::size_t done = 0; done < array->count();) {
    // The last chunk may be short: 1x3x300x300 is 270,000 values, so 65 full chunks of 4096 and
    // one of 3,760.
    const std::size_t chunk = std::min<std::size_t>(std::size(random), array->count() - done);
    arc4random_buf(random, chunk * sizeof random[0]);
    for (std::size_t i = 0; i < chunk; ++i) out[done + i] = randomHalf(random[i]);
    done += chunk;
  }
  return array;
}

bool NpuTest::ensureStreams(MLModel& model, const std::string& inputName, NpuStreams& streams,
                            std::size_t k) {
  // Only the missing streams are made, so going from 2 to 4 adds two and keeps the inputs and
  // queues of the first two. After a failure the streams already made remain.
  while (streams.providers.size() < k) {
    NSError error;
    auto input = createRandomInputWithShape(kThroughputShape, &error);
    if (input == nullptr) {
      logError("Failed to create input array: ", error);
      return false;
    }
    auto provider = platform::MLDictionaryFeatureProvider::create({{inputName, input}}, &error);
    if (provider == nullptr) {
      logError("Failed to create feature provider: ", error);
      return false;
    }
    // The size before the push is the new stream's index, so queue k is labelled stream k.
    char label[64];
    std::snprintf(label, sizeof label, "com.velmora.npu.stream%lu",
                  static_cast<unsigned long>(streams.queues.size()));
    // Both pushes come after the last failure return; otherwise the lists could differ in length
    // and runPool would pair them wrongly.
    streams.providers.push_back(std::move(provider));
    streams.queues.push_back(DispatchQueue::create(label, DispatchQueueAttr::Serial));
  }
  // Also reached when no stream was missing, so the model is given the k asked for, not the number
  // of streams that exist.
  model.prepareConcurrentPredictions(k);
  return true;
}

NpuPoolResult NpuTest::runPool(MLModel& model, const NpuStreams& streams, std::size_t n,
                               double duration) {
  platform::DispatchGroup group;
  NpuPoolResult totals;
  double elapsedTotal = 0;
  for (std::size_t k = 0; k < n; ++k) {
    // Entered before the task is queued; entering inside the task could let the wait below return
    // before the task had begun.
    group.enter();
    // The references to locals stay valid because this function waits for every task before it
    // returns. k is copied, since the loop goes on changing it.
    streams.queues[k]->async([&, k] {
      const MLFeatureProvider& provider = *streams.providers[k];
      // Each stream measures its own time from when its task starts, so a task that starts late
      // still gets the full duration.
      const double start = platform::wallClockSinceReferenceDate();
      const double deadline = start + duration;
      int64_t count = 0;
      bool failed = false;
      // The deadline is checked only between predictions. The last one may run past it and is
      // counted, and the elapsed time taken afterwards includes the overrun.
      while (platform::wallClockSinceReferenceDate() < deadline) {
        NSError error;
        if (!model.predictionFromFeatures(provider, &error)) {
          logError("Inference error: ", error);
          failed = true;
          break;
        }
        ++count;
      }
      const double elapsed = platform::wallClockSinceReferenceDate() - start;
      {
        // Taken once per stream, after its timing has ended, so waiting for the lock does not
        // lengthen the measured time.
        std::lock_guard lock(totalsLock_);
        totals.predictions += count;
        elapsedTotal += elapsed;
        totals.failed = totals.failed || failed;
      }
      group.leave();
    });
  }
  // After this no task touches the totals, so they are read without the lock.
  group.wait();
  // The mean, not the sum, fits streams that run side by side: 170 predictions by two streams of
  // 0.8 s and 0.9 s are 170 / 0.85 = 200 per second.
  totals.meanSeconds = n > 0 ? elapsedTotal / static_cast<double>(n) : 0;
  return totals;
}

nlohmann::ordered_json NpuTest::npuTestTops(const std::optional<std::string>& path,
                                            double duration) {
  NSError error;
  auto model = loadMLPackageModelAtPath(path, &error);
  if (model == nullptr) {
    // A missing file is logged only here; a failed load was already logged by the loader and so
    // gives two lines.
    logError("Failed to load MLPackage model: ", error);
    return topsFailure();
  }
  // Taken once the model is loaded: a model file that is slow to read (or never ends)
  // holds up no other call.
  const auto scope = runtime_.enterScope(platform::PredictionStreams::Many);
  const std::string inputName = model->modelDescription().inputs.front().name;
  NpuStreams streams;
  if (!ensureStreams(*model, inputName, streams, 1)) return topsFailure();
  // The warm-ups use stream 0, which the search then reuses, and count towards no rate.
  for (int i = 0; i < kThroughputWarmups; ++i) {
    if (!model->predictionFromFeatures(*streams.providers[0], &error)) {
      logError("Warmup error: ", error);
      return topsFailure();
    }
  }
  const StreamChoice choice = searchStreamCount([&](int n) -> std::optional<double> {
    const auto count = static_cast<std::size_t>(n);
    if (!ensureStreams(*model, inputName, streams, count)) return std::nullopt;
    const NpuPoolResult run = runPool(*model, streams, count, searchSeconds_);
    // Ends the search without discarding earlier steps: if 4 streams fail, the better of 1 and 2
    // is still used.
    if (run.failed || run.meanSeconds <= 0) return std::nullopt;
    return static_cast<double>(run.predictions) / run.meanSeconds;
  });
  if (choice.rate <= 0) return topsFailure();
  // A fresh run gives the reported figure; the rates found by the search serve only to choose the
  // count. Its streams already exist, because the count was tried in the search.
  const NpuPoolResult run =
      runPool(*model, streams, static_cast<std::size_t>(choice.count), duration);
  // A duration of zero ends here, as no stream then makes a prediction.
  if (run.failed || run.predictions == 0 || run.meanSeconds <= 0) return topsFailure();
  return {{"t", topsOf(run)}, {"n", choice.count}};
}

char* NpuTest::npuTestLatency(const std::optional<std::string>& path, double duration) {
  NSError error;
  auto model = loadMLPackageModelAtPath(path, &error);
  if (model == nullptr) {
    logError("Failed to load MLPackage model for latency test: ", error);
    return heapCopy("[]");
  }
  const auto scope = runtime_.enterScope(platform::PredictionStreams::One);
  const std::string inputName = model->modelDescription().inputs.front().name;
  auto input = createRandomInputWithShape(kLatencyShape, &error);
  if (input == nullptr) {
    logError("Failed to create input array for latency test: ", error);
    return heapCopy("[]");
  }
  auto provider = platform::MLDictionaryFeatureProvider::create({{inputName, input}}, &error);
  if (provider == nullptr) {
    logError("Failed to create feature provider for latency test: ", error);
    return heapCopy("[]");
  }
  for (int i = 0; i < kLatencyWarmups; ++i) {
    if (!model->predictionFromFeatures(*provider, &error)) {
      logError("Latency warmup error: ", error);
      return heapCopy("[]");
    }
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));

  std::vector<double> latencies;
  const double now = platform::wallClockSinceReferenceDate();
  const double deadline = now + duration;
  // Checked before the loop so that a duration of zero or less times nothing. Once entered, the
  // loop makes at least one prediction.
  if (now < deadline) {
    do {
      const double before = platform::CACurrentMediaTime();
      // Only the prediction lies between the two clock readings; logging and storing the latency
      // come after.
      const bool ok = model->predictionFromFeatures(*provider, &error).has_value();
      const double after = platform::CACurrentMediaTime();
      if (!ok) {
        logError("Latency inference error: ", error);
        // An error ends the timing but keeps the latencies gathered so far, which are still
        // returned.
        break;
      }
      // Seconds to milliseconds: 0.0025 s is stored as 2.5.
      latencies.push_back((after - before) * 1000.0);
    } while (platform::wallClockSinceReferenceDate() < deadline);
  }
  // Reached when the duration left no time or when the first timed prediction failed.
  if (latencies.empty()) {
    _log.error("No successful inferences completed during latency test");
    return heapCopy("[]");
  }
  std::string text;
  try {
    text = nlohmann::json(latencies).dump();
  } catch (const nlohmann::json::exception& e) {
    _log.error(std::string("Failed to serialize latencies to JSON: ") + e.what());
    return heapCopy("[]");
  }
  return heapCopy(text);
}

}  // namespace qelv::npu
