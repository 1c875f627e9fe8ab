// Include in one file of each test program that runs storage transfers. glibc serves
// POSIX aio on helper threads that it starts itself, out of ThreadSanitizer's sight, and
// those threads free what lio_listio allocated; ThreadSanitizer then fails inside its own
// report. Calls that the C library makes are left out of its checks; our code stays in.
#pragma once

#if defined(__SANITIZE_THREAD__)
extern "C" __attribute__((visibility("default"))) const char* __tsan_default_suppressions() {
  return "called_from_lib:libc.so.6\n";
}
#endif
