#include "lib/export_guard.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

namespace qelv {
namespace {

TEST(RunCaught, PassesTheResultThrough) {
  EXPECT_EQ(run_caught("t", [] { return 42.5; }), 42.5);
}

TEST(RunCaught, TurnsAnyFailureIntoMinusOneWithADiagnostic) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(run_caught("b4", []() -> double { throw std::runtime_error("read failed"); }), -1.0);
  EXPECT_EQ(run_caught("b5", []() -> double { throw 7; }), -1.0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("b4: read failed"), std::string::npos) << err;
  EXPECT_NE(err.find("b5: unknown internal failure"), std::string::npos) << err;
}

TEST(RunOrAbortDeathTest, EndsTheProcessOnAnInternalFailure) {
  EXPECT_DEATH(run_or_abort("b6", []() -> int { throw std::logic_error("broken"); }),
               "b6: broken");
}

TEST(OutOfMemoryDeathTest, EndsTheProcessUnderBothRules) {
  EXPECT_DEATH(run_caught("b4", []() -> double { throw std::bad_alloc(); }), "out of memory");
  EXPECT_DEATH(run_or_abort("b6", []() -> int { throw std::bad_alloc(); }), "out of memory");
}

}  // namespace
}  // namespace qelv
