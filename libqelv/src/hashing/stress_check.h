// The stress check: loops that compress the built-in corpus with one worker thread again
// and again and compare the complete output with the built-in gzip copy. A difference
// is the only way out of a loop; on a machine that computes correctly none returns.
#pragma once

#include <cstdint>
#include <span>

namespace qelv {

// One loop: returns true at the end of the first round whose output differs from
// `expected` (in any byte or in length). A compressor failure throws.
bool stress(std::span<const uint8_t> expected);
bool stress();  // against the built-in gzip copy

// `items` loops on the process-wide pool, one per worker; returns once all have
// returned, true when any did.
bool stress_on_pool(unsigned items, std::span<const uint8_t> expected);

// One loop per online logical processor against the built-in gzip copy.
bool stress_all_processors();

}  // namespace qelv
