#include "run/locked.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace qelv {
namespace {

TEST(Locked, AHolderThatFailsMarksTheValueBrokenForGood) {
  Locked<int> value{1};
  {
    auto v = value.lock();
    EXPECT_FALSE(v.broken());
    *v = 2;
  }
  // An exception thrown and caught inside the scope leaves no mark.
  {
    auto v = value.lock();
    try {
      throw std::runtime_error("handled");
    } catch (const std::runtime_error&) {
    }
  }
  EXPECT_FALSE(value.lock().broken());
  std::thread([&] {
    try {
      auto v = value.lock();
      *v = 3;
      throw std::runtime_error("holder fails");
    } catch (const std::runtime_error&) {
    }
  }).join();
  auto v = value.lock();
  EXPECT_TRUE(v.broken());
  EXPECT_EQ(*v, 3);
}

}  // namespace
}  // namespace qelv
