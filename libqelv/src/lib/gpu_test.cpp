// The GPU exports as a caller sees them, through dlopen, on Mesa's lavapipe (a Vulkan
// device on the CPU).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "gpu/tests/lavapipe_test_base.h"
#include "lib/exports_testing.h"
#include "qelv.h"

namespace {

using qelv::gpu::testing::kLavapipeKey;

struct Exports {
  decltype(&b1) compute;
  decltype(&b2) fill_visible;
  decltype(&b3) fill_device;
  decltype(&b7) vram;
  decltype(&c2) primary_info;
  decltype(&c3) all_info;
};

Exports load() {
  return {QELV_TEST_EXPORT(b1), QELV_TEST_EXPORT(b2), QELV_TEST_EXPORT(b3),
          QELV_TEST_EXPORT(b7), QELV_TEST_EXPORT(c2), QELV_TEST_EXPORT(c3)};
}

// The text of a string the export handed over, which the caller frees.
std::string take(char* text) {
  if (text == nullptr) return "(null)";
  std::string copy(text);
  std::free(text);
  return copy;
}

class Lavapipe : public qelv::gpu::testing::LavapipeTest {
 protected:
  void SetUp() override {
    x_ = load();
    ASSERT_NE(x_.compute, nullptr);
  }
  Exports x_{};
};

TEST_F(Lavapipe, DeviceInformationDescribesLlvmpipeWithItsDriver) {
  const std::string primary = take(x_.primary_info());
  EXPECT_EQ(primary.rfind(R"j({"name":"llvmpipe (LLVM )j", 0), 0u) << primary;
  EXPECT_NE(primary.find(R"j(,"driver":"Mesa )j"), std::string::npos) << primary;
  const auto memory = primary.find(R"j(,"memory":)j");
  ASSERT_NE(memory, std::string::npos) << primary;
  EXPECT_GT(std::strtoull(primary.c_str() + memory + 10, nullptr, 10), 0u) << primary;
  const std::string tail = R"j(,"device_type":3,"device_id":0,"vendor_id":65541})j";
  ASSERT_GE(primary.size(), tail.size());
  EXPECT_EQ(primary.substr(primary.size() - tail.size()), tail);
  // The pinned driver has exactly one device, so the list is that object.
  EXPECT_EQ(take(x_.all_info()), "[" + primary + "]");
}

TEST_F(Lavapipe, ComputeRunsTheGivenNumberOfDispatches) {
  const GpuTestResult one = x_.compute(1, 0);
  EXPECT_GT(one.value, 0);
  EXPECT_EQ(one.padding, 0u);
  EXPECT_EQ(one.device_key, kLavapipeKey);
  const GpuTestResult none = x_.compute(0, 0);
  EXPECT_EQ(none.value, 0);
  EXPECT_EQ(none.device_key, kLavapipeKey);
  // A key that names no device falls back to the automatic choice.
  const GpuTestResult fallback = x_.compute(-3, 0x20000);
  EXPECT_EQ(fallback.value, 0);
  EXPECT_EQ(fallback.device_key, kLavapipeKey);
}

TEST_F(Lavapipe, FillBandwidthInBothPlacements) {
  for (auto fill : {x_.fill_visible, x_.fill_device}) {
    const GpuTestResult r = fill(0);
    EXPECT_GT(r.value, 0);
    EXPECT_EQ(r.padding, 0u);
    EXPECT_EQ(r.device_key, kLavapipeKey);
  }
}

// One full pass is the video-memory test's own test; here only what needs no pass.
TEST_F(Lavapipe, VramWithoutAPassForZeroAndNegativeDurations) {
  for (const int32_t duration : {0, -7}) {
    const GpuTestResult r = x_.vram(duration, 0);
    EXPECT_GE(r.value, 0) << duration;
    EXPECT_EQ(r.padding, 0u) << duration;
    EXPECT_EQ(r.device_key, kLavapipeKey) << duration;
  }
}

// Runs in a child (gtest re-executes this binary) whose loader finds no driver at all:
// every export gives its failure value and none reaches the abort rule.
void call_every_export_without_a_device() {
  setenv("VK_DRIVER_FILES", "/nonexistent.json", 1);
  const Exports x = load();
  if (x.compute == nullptr) std::_Exit(2);
  const std::string primary = take(x.primary_info());
  const std::string all = take(x.all_info());
  const GpuTestResult results[] = {x.compute(1, 0), x.fill_visible(0), x.fill_device(0x10DE2684),
                                   x.vram(1, 0)};
  bool failure_values = primary.empty() && all.empty();
  for (const GpuTestResult& r : results)
    failure_values = failure_values && r.value == -1 && r.padding == 0 && r.device_key == 0;
  std::fprintf(stderr, "c2 \"%s\" c3 \"%s\" b1 b2 b3 b7", primary.c_str(), all.c_str());
  for (const GpuTestResult& r : results)
    std::fprintf(stderr, " %d/%llx", r.value, static_cast<unsigned long long>(r.device_key));
  std::fprintf(stderr, "\n");
  std::_Exit(failure_values ? 0 : 1);
}

TEST(NoUsableDevice, EveryExportGivesItsFailureValue) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(call_every_export_without_a_device(), ::testing::ExitedWithCode(0), "");
}

// Every Vulkan entry point is looked up through the linked loader's vkGetInstanceProcAddr.
TEST(VulkanImports, OnlyTheLoadersEntryPoint) {
  const std::string cmd = std::string("nm -D --undefined-only ") + QELV_LIBRARY;
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::set<std::string> vulkan;
  char line[512];
  while (std::fgets(line, sizeof line, p)) {
    std::string s(line);
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    const std::string name = s.substr(s.rfind(' ') + 1);
    if (name.rfind("vk", 0) == 0 || name.rfind("Vk", 0) == 0) vulkan.insert(name);
  }
  EXPECT_EQ(pclose(p), 0);
  EXPECT_EQ(vulkan, (std::set<std::string>{"vkGetInstanceProcAddr"}));
}

}  // namespace
