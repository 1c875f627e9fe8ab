// The memory exports as an outside program calls them: the record comes back in the two
// floating-point return registers in field order.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>

#include "qelv.h"

namespace {

void* library() {
  static void* handle = dlopen(QELV_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  return handle;
}

template <typename Fn>
Fn symbol(const char* name) {
  void* s = library() ? dlsym(library(), name) : nullptr;
  return reinterpret_cast<Fn>(s);
}

TEST(MemoryExports, LatencyResultKeepsItsFieldOrderThroughDlsym) {
  auto b6 = symbol<LatencyResult (*)(uint32_t)>("b6");
  ASSERT_NE(b6, nullptr) << dlerror();
  const LatencyResult empty = b6(0);
  EXPECT_EQ(empty.ns_per_load, 0.0);
  EXPECT_EQ(empty.loads, 0.0);
  const LatencyResult r = b6(1);
  EXPECT_EQ(r.loads, 100'000'000.0);
  EXPECT_GT(r.ns_per_load, 0.0);
  EXPECT_LT(r.ns_per_load, 1000.0);
}

TEST(MemoryExports, CopyKernelForwardsUnchanged) {
  auto a1 = symbol<void (*)(void*, const void*, int64_t)>("a1");
  ASSERT_NE(a1, nullptr) << dlerror();
  alignas(64) unsigned char src[256], dst[256];
  for (int i = 0; i < 256; ++i) src[i] = static_cast<unsigned char>(i);
  std::memset(dst, 0, sizeof dst);
  a1(dst, src, 65);
  EXPECT_EQ(std::memcmp(dst, src, 128), 0);
  EXPECT_EQ(dst[128], 0);
}

}  // namespace
