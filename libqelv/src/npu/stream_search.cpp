/*
 * Picks the stream count with the best measured rate and turns a pool run into TOPS.
 */
#include "npu/stream_search.h"

namespace qelv::npu {

StreamChoice searchStreamCount(const std::function<std::optional<double>(int)>& rateOf) {
  constexpr int kMostStreams = 32;
  constexpr double kWorthwhileGain = 1.08;
  StreamChoice best;
  double previous = 0;
  for (int n = 1; n <= kMostStreams; n *= 2) {
    const std::optional<double> rate = rateOf(n);
    if (!rate) break;
    if (*rate > best.rate) best = {n, *rate};
    // At 32 no further step follows, so its gain is not judged. Example: 100 then 105 stops, yet 2
    // streams stay the best.
    if (n < kMostStreams) {
      if (previous > 0 && *rate < kWorthwhileGain * previous) break;
      previous = *rate;
    }
  }
  return best;
}

double topsOf(const NpuPoolResult& run) {
  return static_cast<double>(run.predictions) / run.meanSeconds * kOperationsPerPrediction / 1e12;
}

}  // namespace qelv::npu
