// The throughput exports as an outside program reaches them, through dlopen and dlsym.
#include <gtest/gtest.h>

#include "lib/exports_testing.h"
#include "qelv.h"

namespace {

TEST(ThroughputExports, RefuseArgumentsBelowOneWithoutRunning) {
  const qelv::NamedExport<decltype(&b11)> tests[] = {
      QELV_NAMED_TEST_EXPORT(b11), QELV_NAMED_TEST_EXPORT(b12), QELV_NAMED_TEST_EXPORT(b13)};
  for (const auto& [name, fn] : tests) {
    ASSERT_NE(fn, nullptr) << name;
    EXPECT_EQ(fn(0, 1), -1.0) << name;
    EXPECT_EQ(fn(1000, -1), -1.0) << name;
  }
}

}  // namespace
