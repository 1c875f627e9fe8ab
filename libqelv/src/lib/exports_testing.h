// For the export tests: finds an export of the built library the way an outside caller
// does, through dlopen and dlsym; a missing library or name fails the test and gives null.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

namespace qelv::test_support {

template <typename Fn>
Fn find_export(const char* library, const char* name) {
  void* lib = dlopen(library, RTLD_NOW | RTLD_LOCAL);
  EXPECT_NE(lib, nullptr) << dlerror();
  void* symbol = lib ? dlsym(lib, name) : nullptr;
  EXPECT_NE(symbol, nullptr) << name;
  return reinterpret_cast<Fn>(symbol);
}

}  // namespace qelv::test_support
