// For tests of the exports as an outside program reaches them: libqelv loaded once with
// dlopen (QELV_LIBRARY names the built file) and its exports found by name.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

namespace qelv::testing {

inline void* library() {
  static void* handle = dlopen(QELV_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  return handle;
}

// Null, with a test failure, when the export is missing.
template <typename Fn>
Fn exported(const char* name) {
  void* s = library() ? dlsym(library(), name) : nullptr;
  EXPECT_NE(s, nullptr) << name;
  return reinterpret_cast<Fn>(s);
}

}  // namespace qelv::testing
