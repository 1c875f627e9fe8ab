/*
 * Measures how fast one thread feeds data to BLAKE3. The buffer and the shuffled offsets are ready
 * before the clock starts, so preparing them does not count.
 */
#include "hashing/blake3_throughput.h"

#include <blake3.h>
#include <unistd.h>

#include <algorithm>
#include <numeric>
#include <vector>

#include "hashing/chacha_rng.h"
#include "platform/raw_clock.h"

namespace qelv {

namespace {

constexpr std::size_t kWindow = 16'384;

}  // namespace

double test1(int32_t duration_ms) {
  if (duration_ms <= 0) return -1.0;
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  ChaChaRng& rng = thread_rng();
  // The last window starts at page - 1 and still ends inside the buffer, one byte before its end.
  std::vector<uint8_t> buffer(page + kWindow);
  rng.fill(buffer);
  std::vector<uint64_t> offsets(page);
  std::iota(offsets.begin(), offsets.end(), uint64_t{0});
  std::shuffle(offsets.begin(), offsets.end(), rng);

  const int64_t start = to_ns(raw_clock_now());
  blake3_hasher hasher;
  blake3_hasher_init(&hasher);
  uint64_t bytes = 0;
  std::size_t i = 0;
  while ((to_ns(raw_clock_now()) - start) / 1'000'000 < int64_t{duration_ms}) {
    blake3_hasher_update(&hasher, buffer.data() + offsets[i], kWindow);
    bytes += kWindow;
    if (++i == page) i = 0;
  }
  // Read again because the last update can overrun the limit; at least 1 ms has passed, so the
  // divisor is not zero.
  const double seconds = static_cast<double>(to_ns(raw_clock_now()) - start) / 1e9;
  return static_cast<double>(bytes) / 1024.0 / 1024.0 / seconds;
}

}  // namespace qelv
