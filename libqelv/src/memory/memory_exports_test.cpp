// The memory exports as an outside program calls them: the record comes back in the two
// floating-point return registers in field order.
#include <gtest/gtest.h>

#include <cstring>

#include "lib/exports_testing.h"
#include "qelv.h"

namespace {

TEST(MemoryExports, LatencyResultKeepsItsFieldOrderThroughDlsym) {
  auto b6 = QELV_TEST_EXPORT(b6);
  ASSERT_NE(b6, nullptr);
  const LatencyResult empty = b6(0);
  EXPECT_EQ(empty.ns_per_load, 0.0);
  EXPECT_EQ(empty.loads, 0.0);
  const LatencyResult r = b6(1);
  EXPECT_EQ(r.loads, 100'000'000.0);
  EXPECT_GT(r.ns_per_load, 0.0);
  EXPECT_LT(r.ns_per_load, 1000.0);
}

TEST(MemoryExports, CopyKernelForwardsUnchanged) {
  auto a1 = QELV_TEST_EXPORT(a1);
  ASSERT_NE(a1, nullptr);
  alignas(64) unsigned char src[256], dst[256];
  for (int i = 0; i < 256; ++i) src[i] = static_cast<unsigned char>(i);
  std::memset(dst, 0, sizeof dst);
  a1(dst, src, 65);
  EXPECT_EQ(std::memcmp(dst, src, 128), 0);
  EXPECT_EQ(dst[128], 0);
}

}  // namespace
