// The frame every throughput kernel runs in: a 50 ms warm-up, a calibration that counts
// how many turns fit into 200 ms, then a timed run of a fixed number of turns sized to
// the requested duration, so that the clock is never read while the timed turns run.
//
// A kernel hands the frame its accumulators and two loops over them; the frame itself
// is plain code that runs on every processor.
#pragma once

#include <time.h>

#include <cstdint>

namespace qelv {

// A kernel as the frame drives it. `turns` runs n turns of 16 rounds with the
// accumulators held in registers; `round` runs one round (the warm-up reads the clock
// after each); `settle` adds up the accumulators and passes the sum through an
// optimisation barrier.
struct ThroughputLoop {
  void* accumulators;
  void (*round)(void* accumulators);
  void (*turns)(void* accumulators, uint64_t n);
  void (*settle)(const void* accumulators);
  double operations_per_turn;
};

// Runs the frame for `duration_ms` and returns the rate in 10^9 operations per second,
// or -1.0 when the rate is not finite and positive (a duration that leaves no turns to
// run gives 0 and so -1.0).
double run_throughput_frame(const ThroughputLoop& loop, int32_t duration_ms);

// Time since `start`, never below zero.
struct Elapsed {
  int64_t seconds;
  int64_t nanoseconds;
  int64_t whole_milliseconds() const { return seconds * 1000 + nanoseconds / 1'000'000; }
  double as_seconds() const { return static_cast<double>(seconds) + nanoseconds / 1e9; }
};
Elapsed elapsed_between(const timespec& start, const timespec& now);

// The timed run's turn count: (counter x ((d / 1000) / c)) x 1.015, as a saturated
// unsigned count (negative or NaN gives 0, 2^64 and above the largest count).
uint64_t timed_turns(uint64_t calibration_turns, int32_t duration_ms, double calibration_s);
uint64_t saturating_turn_count(double turns);

// ((n x operations per turn) / s) / 10^9, or -1.0 unless finite and positive.
double throughput_rate(uint64_t turns, double operations_per_turn, double seconds);

// Keeps `value` alive as if it were used, so the steps that fed it cannot be dropped.
inline void optimisation_barrier(double value) { __asm__ volatile("" : : "x"(value)); }
inline void optimisation_barrier(uint64_t value) { __asm__ volatile("" : : "r"(value)); }

}  // namespace qelv
