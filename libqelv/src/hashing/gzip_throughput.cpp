/*
 * Measures by repeating whole compressions of the built-in corpus against a monotonic start value,
 * with a new sink per round so that no round pays for the output of another.
 */
#include "hashing/gzip_throughput.h"

#include "hashing/builtin_data.h"
#include "hashing/corpus_compression.h"
#include "platform/raw_clock.h"
#include "platform/work_pool.h"

namespace qelv {

double test2(int32_t duration_ms, bool single_thread) {
  return test2_with(duration_ms, single_thread, [] { return std::make_unique<VectorSink>(); });
}

double test2_with(int32_t duration_ms, bool single_thread, const RoundSinkFactory& make_sink) {
  if (duration_ms <= 0) return -1.0;
  const unsigned workers = single_thread ? 1 : logical_processors();
  const int64_t start = to_ns(raw_clock_now());
  uint64_t total = 0;
  while ((to_ns(raw_clock_now()) - start) / 1'000'000 < int64_t{duration_ms}) {
    std::unique_ptr<ByteSink> sink = make_sink();
    compress_corpus(builtin_corpus(), workers, *sink);
    total += kCorpusSize;
  }
  // The clock is read again after the last round, so its overrun counts in the time as its bytes
  // do in the total.
  const double seconds = static_cast<double>(to_ns(raw_clock_now()) - start) / 1e9;
  if (total == 0) return 0.0;
  return static_cast<double>(total) / 1024.0 / 1024.0 / seconds;
}

}  // namespace qelv
