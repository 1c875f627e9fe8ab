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

// Calls `at_exit` with `order` when it goes out of scope, on return and on an exception
// alike.
template <void (*at_exit)(const void*)>
class OnScopeExit {
 public:
  explicit OnScopeExit(const void* order) : order_(order) {}
  ~OnScopeExit() { at_exit(order_); }
  OnScopeExit(const OnScopeExit&) = delete;
  OnScopeExit& operator=(const OnScopeExit&) = delete;

 private:
  const void* order_;
};
using TbbReleaseOnExit = OnScopeExit<tbb_release>;
using TbbAcquireOnExit = OnScopeExit<tbb_acquire>;

}  // namespace qelv::detail
