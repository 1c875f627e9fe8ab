// Base of the tests that run on Mesa's lavapipe. It pins the driver, so whatever else the
// machine has does not change the answers. When the run goes through the Khronos
// validation layer (VK_INSTANCE_LAYERS names it), the layer's messages are collected and
// any error or warning fails the test that caused it.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace qelv::gpu::testing {

inline constexpr const char* kLavapipeIcd = "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json";
inline constexpr const char* kLavapipeLibrary = "/usr/lib/x86_64-linux-gnu/libvulkan_lvp.so";
inline constexpr const char* kValidationLayerLibrary =
    "/usr/lib/x86_64-linux-gnu/libVkLayer_khronos_validation.so";
inline constexpr uint64_t kLavapipeKey = 0x100050000;  // vendor 0x10005, device 0

class LavapipeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  void TearDown() override;
};

// What the validation layer reported since the last call; empty without the layer.
std::string take_validation_messages();

}  // namespace qelv::gpu::testing
