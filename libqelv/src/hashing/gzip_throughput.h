// test2: parallel gzip throughput. Whole rounds, each compressing the built-in corpus
// into a fresh in-memory list, run while the elapsed whole milliseconds are below the
// duration (the first round always runs, and a round is never cut short). The workers
// are 1 for single_thread and otherwise one per online logical processor. Returns MiB/s
// of input (5,320,108 bytes a round), or -1.0 for a duration of 0 or less; a compressor
// failure throws.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "hashing/byte_sink.h"

namespace qelv {

using RoundSinkFactory = std::function<std::unique_ptr<ByteSink>()>;

double test2(int32_t duration_ms, bool single_thread);

// test2 with the sink of every round made by `make_sink`.
double test2_with(int32_t duration_ms, bool single_thread, const RoundSinkFactory& make_sink);

}  // namespace qelv
