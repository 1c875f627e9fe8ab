// The throughput exports as an outside program reaches them, through dlopen and dlsym.
#include <gtest/gtest.h>

#include <utility>

#include "lib/exports_testing.h"
#include "qelv.h"

namespace {

TEST(ThroughputExports, RefuseArgumentsBelowOneWithoutRunning) {
  const std::pair<const char*, decltype(&b11)> tests[] = {
      {"b11", QELV_TEST_EXPORT(b11)}, {"b12", QELV_TEST_EXPORT(b12)}, {"b13", QELV_TEST_EXPORT(b13)}};
  for (const auto& [name, fn] : tests) {
    ASSERT_NE(fn, nullptr) << name;
    EXPECT_EQ(fn(0, 1), -1.0) << name;
    EXPECT_EQ(fn(1000, -1), -1.0) << name;
  }
}

}  // namespace
