// The throughput test's choice of stream count, and its TOPS figure.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

namespace qelv::npu {

// What one pool run of n streams gave.
struct NpuPoolResult {
  int64_t predictions = 0;  // by all streams together
  double meanSeconds = 0;   // the streams' elapsed times summed, over the stream count
  bool failed = false;      // a stream met a prediction error
};

struct StreamChoice {
  int count = 1;
  double rate = 0;  // predictions per second; 0 when no step gave a rate
};

// Tries 1, 2, 4 ... 32 streams. rateOf(n) gives the rate of n streams, or nothing to stop
// the search at n. A rate above the best so far makes n the best count; the search stops
// once doubling the streams gains less than 8 %.
StreamChoice searchStreamCount(const std::function<std::optional<double>(int)>& rateOf);

// Operations per prediction of the test's model, as the figure counts them.
inline constexpr double kOperationsPerPrediction = 41'200'000'000.0;

// Tera-operations per second of a pool run.
double topsOf(const NpuPoolResult& run);

}  // namespace qelv::npu
