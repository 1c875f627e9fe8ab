// oneTBB hands its tasks from thread to thread inside its shared library, which Debian
// does not build with ThreadSanitizer, so that sanitizer sees none of the ordering
// tbb::parallel_for guarantees and reports races on every item's data. In builds with
// ThreadSanitizer these calls state that ordering on addresses of the call's own: all
// before the call happens before each item, and each item before the call returns.
// Elsewhere they compile to nothing.
#pragma once

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace qelv::detail {

inline void tbb_release(const void* order) {
#if defined(__SANITIZE_THREAD__)
  __tsan_release(const_cast<void*>(order));
#else
  (void)order;
#endif
}

inline void tbb_acquire(const void* order) {
#if defined(__SANITIZE_THREAD__)
  __tsan_acquire(const_cast<void*>(order));
#else
  (void)order;
#endif
}

// Releases `order` when it goes out of scope, on return and on an exception alike.
class TbbReleaseOnExit {
 public:
  explicit TbbReleaseOnExit(const void* order) : order_(order) {}
  ~TbbReleaseOnExit() { tbb_release(order_); }
  TbbReleaseOnExit(const TbbReleaseOnExit&) = delete;
  TbbReleaseOnExit& operator=(const TbbReleaseOnExit&) = delete;

 private:
  const void* order_;
};

// Acquires `order` when it goes out of scope.
class TbbAcquireOnExit {
 public:
  explicit TbbAcquireOnExit(const void* order) : order_(order) {}
  ~TbbAcquireOnExit() { tbb_acquire(order_); }
  TbbAcquireOnExit(const TbbAcquireOnExit&) = delete;
  TbbAcquireOnExit& operator=(const TbbAcquireOnExit&) = delete;

 private:
  const void* order_;
};

}  // namespace qelv::detail
