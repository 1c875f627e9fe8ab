/*
 * Checks the device rules on hand-made records, without calling Vulkan. The device() helper builds
 * a record that qualifies unless its arguments say otherwise, candidate_list filters the records,
 * and the results are compared by their index in the input vector. The vendor and device numbers
 * matter only in the key tests; elsewhere they just tell the rows apart.
 */
#include "gpu/device_choice.h"

#include <gtest/gtest.h>

namespace qelv::gpu {
namespace {

constexpr VkQueueFlags kCompute = VK_QUEUE_COMPUTE_BIT;
constexpr VkQueueFlags kGraphics = VK_QUEUE_GRAPHICS_BIT;
constexpr VkQueueFlags kTransfer = VK_QUEUE_TRANSFER_BIT;

// The defaults make a qualifying device, so a case spells out only what it changes. An explicit {}
// for the families means no queue families at all, not the default.
DeviceRecord device(uint32_t vendor, uint32_t id, VkPhysicalDeviceType type,
                    std::vector<VkQueueFlags> families = {kCompute},
                    std::vector<std::string> extensions = {kRequiredDeviceExtension}) {
  return {vendor, id, type, std::move(extensions), std::move(families)};
}

// Drops the family and keeps the order, so that an expected order can be written as a plain list
// of indices.
std::vector<std::size_t> positions(const std::vector<Candidate>& candidates) {
  std::vector<std::size_t> out;
  for (const Candidate& c : candidates) out.push_back(c.device);
  return out;
}

TEST(DeviceTypeRank, DiscreteFirstOtherLast) {
  EXPECT_EQ(device_type_rank(VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU), 0);
  EXPECT_EQ(device_type_rank(VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU), 1);
  EXPECT_EQ(device_type_rank(VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU), 2);
  EXPECT_EQ(device_type_rank(VK_PHYSICAL_DEVICE_TYPE_CPU), 3);
  EXPECT_EQ(device_type_rank(VK_PHYSICAL_DEVICE_TYPE_OTHER), 4);
  // Not one of the table's five raw values, so this takes the out-of-range path.
  EXPECT_EQ(device_type_rank(static_cast<VkPhysicalDeviceType>(77)), 4);
}

// 0x10005 shifted left by 16 is 0x100050000, which takes 33 bits; 32-bit arithmetic would lose the
// top one.
TEST(DeviceKey, NeedsSixtyFourBitsForWideVendorIds) {
  EXPECT_EQ(device_key(0x10005, 0), 0x100050000u);  // lavapipe
  EXPECT_EQ(device_key(0x10DE, 0x2684), 0x10DE2684u);
}

// Only the third record passes: the first has no compute family, the second lacks the extension
// and the fourth has no families. Its index stays 2 although it is the sole candidate, and family
// 1 wins over family 2 because it comes first.
TEST(CandidateList, KeepsDevicesWithTheExtensionAndTheirFirstComputeFamily) {
  const std::vector<DeviceRecord> devices = {
      device(1, 1, VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU, {kGraphics, kTransfer}),  // no compute
      device(2, 2, VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU, {kCompute}, {"VK_KHR_swapchain"}),
      device(3, 3, VK_PHYSICAL_DEVICE_TYPE_CPU, {kTransfer, kGraphics | kCompute, kCompute},
             {"VK_KHR_swapchain", kRequiredDeviceExtension}),
      device(4, 4, VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU, {}),
  };
  const auto candidates = candidate_list(devices);
  ASSERT_EQ(candidates.size(), 1u);
  EXPECT_EQ(candidates[0].device, 2u);
  EXPECT_EQ(candidates[0].family, 1u);
}

// The ranks in input order are 3, 1, 0, 1, 0, 4. Equal ranks must keep their input order, so 2
// comes before 4 and 1 before 3.
TEST(SortedByRank, IsStableWithinARank) {
  const std::vector<DeviceRecord> devices = {
      device(1, 1, VK_PHYSICAL_DEVICE_TYPE_CPU),
      device(2, 2, VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU),
      device(3, 3, VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU),
      device(4, 4, VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU),
      device(5, 5, VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU),
      device(6, 6, VK_PHYSICAL_DEVICE_TYPE_OTHER),
  };
  EXPECT_EQ(positions(sorted_by_rank(candidate_list(devices), devices)),
            (std::vector<std::size_t>{2, 4, 1, 3, 0, 5}));
}

TEST(ChooseDevice, KeysSearchThenFallBackToTheAutomaticChoice) {
  const std::vector<DeviceRecord> devices = {
      device(0x8086, 0x46A6, VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU),
      device(0x10DE, 0x2684, VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU),
      device(0x10DE, 0x2685, VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU),
      device(0x0001, 0x0001, VK_PHYSICAL_DEVICE_TYPE_CPU),
      device(0x0002, 0x0000, VK_PHYSICAL_DEVICE_TYPE_CPU, {kTransfer}),  // not a candidate
  };
  const auto candidates = candidate_list(devices);
  struct Case {
    uint32_t key;
    std::size_t chosen;
  };
  // The automatic choice is index 1, the first of two discrete devices. 0x808646A6 still picks the
  // integrated one, since a match ignores rank, and 0x10DE2685 reaches the second discrete one.
  const Case cases[] = {
      {0, 1},          {1, 1},
      {0x10000, 1},    {0x10001, 1},  // automatic
      {0x808646A6, 0}, {0x10DE2685, 2},
      {0x10DE2684, 1}, {0x20000, 1},  // vendor 2 device 0 is no candidate: automatic
      {0x12345678, 1},                // nothing matches: automatic
  };
  for (const Case& c : cases) {
    const auto chosen = choose_device(candidates, devices, c.key);
    // Stops the test here when nothing was chosen, because the next line dereferences the result.
    ASSERT_TRUE(chosen) << std::hex << c.key;
    EXPECT_EQ(chosen->device, c.chosen) << std::hex << c.key;
  }
  // Keys 1 and 0x10001 ask for the automatic choice even where a device matches them.
  EXPECT_TRUE(asks_automatic_choice(0x10001));
  // The two nearest keys outside the automatic set: one has a low half of 2, the other reaches the
  // upper limit.
  EXPECT_FALSE(asks_automatic_choice(0x10002));
  EXPECT_FALSE(asks_automatic_choice(0x20000));
}

// The single device has no compute family, so even the key that names it exactly finds nothing.
TEST(ChooseDevice, NothingToChooseFrom) {
  const std::vector<DeviceRecord> devices = {
      device(0x10DE, 0x2684, VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU, {kGraphics})};
  const auto candidates = candidate_list(devices);
  EXPECT_FALSE(choose_device(candidates, devices, 0));
  EXPECT_FALSE(choose_device(candidates, devices, 0x10DE2684));
}

}  // namespace
}  // namespace qelv::gpu
