// The neural-engine tests: a throughput test that finds how many concurrent prediction
// streams give the best rate and reports tera-operations per second, and a latency test
// that times single predictions one after another. Each C entry (npu_entries.h) makes
// one NpuTest per call; every failure is logged through the object's log handle and
// reported in the result, never thrown.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "npu/stream_search.h"
#include "platform/dispatch_queue.h"
#include "platform/model_runtime.h"
#include "platform/unified_log.h"

namespace qelv::npu {

// What an NpuTest runs on: the real runtime and syslog in the library, fakes in tests.
struct NpuEnvironment {
  platform::ModelRuntime& runtime;
  platform::LogSink& logSink;
  double searchSeconds = 0.8;  // the length of each search step's pool run
};

// The throughput test's streams: stream k owns provider k (its own random input) and
// the serial queue k; both lists always have the same length.
struct NpuStreams {
  std::vector<std::shared_ptr<platform::MLFeatureProvider>> providers;
  std::vector<std::shared_ptr<platform::DispatchQueue>> queues;
};

class NpuTest {
 public:
  // init: the benchmark queue and the log handle.
  explicit NpuTest(const NpuEnvironment& environment);
  ~NpuTest();
  NpuTest(const NpuTest&) = delete;
  NpuTest& operator=(const NpuTest&) = delete;

  platform::MLModelConfiguration configurationWithANE() const;
  // No path (the caller passed none) fails as a path where nothing exists does.
  std::shared_ptr<platform::MLModel> loadMLPackageModelAtPath(
      const std::optional<std::string>& path, platform::NSError* error);
  std::shared_ptr<platform::MLMultiArray> createRandomInputWithShape(
      const std::vector<int64_t>& shape, platform::NSError* error);
  NpuPoolResult runPool(platform::MLModel& model, const NpuStreams& streams, std::size_t n,
                        double duration);
  // Makes streams until there are k; false, after its log line, when one cannot be made.
  bool ensureStreams(platform::MLModel& model, const std::string& inputName, NpuStreams& streams,
                     std::size_t k);

  // Both hold the runtime's scope (many streams, or one) from the loaded model on.
  // {"t": TOPS, "n": streams}, or {"t": -1, "n": 0} on failure.
  nlohmann::ordered_json npuTestTops(const std::optional<std::string>& path, double duration);
  // A heap (malloc) string of the JSON array of latencies in milliseconds, or "[]".
  char* npuTestLatency(const std::optional<std::string>& path, double duration);

  const platform::DispatchQueue& benchmarkQueue() const { return *_benchmarkQueue; }
  const platform::OsLog& log() const { return _log; }

 private:
  void logError(const char* what, const platform::NSError& error) const;

  std::shared_ptr<platform::DispatchQueue> _benchmarkQueue;
  platform::OsLog _log;
  platform::ModelRuntime& runtime_;
  const double searchSeconds_;
  std::mutex totalsLock_;  // the lock on the object that guards a pool run's totals
};

nlohmann::ordered_json topsFailure();

// A malloc'ed copy of text, so that free releases it.
char* heapCopy(const std::string& text);

}  // namespace qelv::npu
