// The throughput exports as an outside program reaches them, through dlopen and dlsym.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(ThroughputExports, RefuseArgumentsBelowOneWithoutRunning) {
  void* lib = dlopen(QELV_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  for (const char* name : {"b11", "b12", "b13"}) {
    auto fn = reinterpret_cast<double (*)(int32_t, int32_t)>(dlsym(lib, name));
    ASSERT_NE(fn, nullptr) << name;
    EXPECT_EQ(fn(0, 1), -1.0) << name;
    EXPECT_EQ(fn(1000, -1), -1.0) << name;
  }
}

}  // namespace
