#include "platform/work_pool.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <unistd.h>

#include "platform/tbb_happens_before.h"

namespace qelv {

void detail::run_items_in_parallel(std::size_t n, const std::function<void(std::size_t)>& item) {
  if (n == 0) return;
  // Two addresses of this call's own: one orders the call before its items, the other
  // its items before its return, without ordering the items among themselves.
  const char start_order = 0, end_order = 0;
  tbb_release(&start_order);
  const TbbAcquireOnExit items_done(&end_order);
  // Grain 1 with the simple partitioner splits down to single items, so every item is a
  // task of its own and idle workers steal them one at a time.
  tbb::parallel_for(
      tbb::blocked_range<std::size_t>(0, n, 1),
      [&](const tbb::blocked_range<std::size_t>& r) {
        tbb_acquire(&start_order);
        const TbbReleaseOnExit item_done(&end_order);
        for (std::size_t i = r.begin(); i != r.end(); ++i) item(i);
      },
      tbb::simple_partitioner());
}

unsigned logical_processors() {
  long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n < 1 ? 1u : static_cast<unsigned>(n);
}

}  // namespace qelv
