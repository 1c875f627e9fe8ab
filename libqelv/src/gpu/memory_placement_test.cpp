/*
 * Checks memory-type choice, the retry loop and the device-local size on made-up memory layouts.
 * Most cases share kDiscrete, whose four types score differently under the two placements, so one
 * layout covers both rules. Allocation is played by lambdas that record or count their calls,
 * which lets the tests check which types were tried and in what order.
 */
#include "gpu/memory_placement.h"

#include <gtest/gtest.h>

#include <vector>

namespace qelv::gpu {
namespace {

constexpr VkMemoryPropertyFlags kLocal = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
constexpr VkMemoryPropertyFlags kVisible = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
constexpr VkMemoryPropertyFlags kCoherent = VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
constexpr VkMemoryPropertyFlags kCached = VK_MEMORY_PROPERTY_HOST_CACHED_BIT;

struct Type {
  VkMemoryPropertyFlags flags;
  uint32_t heap;
};

// Value-initialisation zeroes the unused array slots. The lists must fit Vulkan's fixed arrays of
// 32 types and 16 heaps, as the copy loops do not check.
VkPhysicalDeviceMemoryProperties memory(const std::vector<Type>& types,
                                        const std::vector<uint64_t>& heaps) {
  VkPhysicalDeviceMemoryProperties m{};
  m.memoryTypeCount = static_cast<uint32_t>(types.size());
  for (std::size_t i = 0; i < types.size(); ++i) m.memoryTypes[i] = {types[i].flags, types[i].heap};
  m.memoryHeapCount = static_cast<uint32_t>(heaps.size());
  // The heap flags are left at 0, so a size can only come from the flags of the memory types.
  for (std::size_t i = 0; i < heaps.size(); ++i) m.memoryHeaps[i] = {heaps[i], 0};
  return m;
}

// A discrete card: VRAM only, host-visible system memory cached and not, a small
// host-visible window into VRAM.
const VkPhysicalDeviceMemoryProperties kDiscrete = memory({{kLocal, 0},
                                                           {kVisible | kCoherent, 1},
                                                           {kVisible | kCoherent | kCached, 1},
                                                           {kLocal | kVisible | kCoherent, 2}},
                                                          {8ull << 30, 16ull << 30, 256ull << 20});

// Each count is missing preferred plus present avoided flags. Visible memory without device-local
// scores 1 + 1 = 2 for device-only, while host-cached adds nothing there because that rule does
// not mention it.
TEST(PlacementMismatches, CountsMissingPreferredAndPresentAvoided) {
  const PlacementRule visible = placement_rule(Placement::kHostVisible);
  const PlacementRule only = placement_rule(Placement::kDeviceOnly);
  EXPECT_EQ(placement_mismatches(kLocal | kVisible, visible), 0);
  EXPECT_EQ(placement_mismatches(kVisible | kCached, visible), 2);
  EXPECT_EQ(placement_mismatches(kLocal, only), 0);
  EXPECT_EQ(placement_mismatches(kLocal | kVisible | kCached, only), 1);
  EXPECT_EQ(placement_mismatches(kVisible, only), 2);
}

TEST(ChooseMemoryType, FewestMismatchesAmongAllowedTypesLowestIndexOnTies) {
  struct Case {
    uint32_t allowed;
    Placement placement;
    std::optional<uint32_t> chosen;
  };
  // For host-visible, type 0 is ruled out and types 1, 2 and 3 score 1, 2 and 0. For device-only,
  // types 0 to 3 score 0, 2, 2 and 1.
  const Case cases[] = {
      {0b1111, Placement::kHostVisible, 3},
      {0b0111, Placement::kHostVisible, 1},  // uncached beats cached
      {0b0100, Placement::kHostVisible, 2},
      {0b0001, Placement::kHostVisible, std::nullopt},  // required flag missing
      {0b1111, Placement::kDeviceOnly, 0},
      {0b1110, Placement::kDeviceOnly, 3},  // one mismatch beats two
      {0b0110, Placement::kDeviceOnly, 1},  // both count two: lowest index
      {0, Placement::kDeviceOnly, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(choose_memory_type(kDiscrete, c.allowed, c.placement), c.chosen)
        << "allowed " << c.allowed << " placement " << static_cast<int>(c.placement);
}

// The types are tried from the best score to the worst: 3 with 0 mismatches, 1 with 1, then 2 with
// 2. When only type 2 succeeds, the two before it must have been struck out first.
TEST(AllocateInPlacement, StrikesTypesThatRunOutAndStopsWhenNoneIsLeft) {
  std::vector<uint32_t> tried;
  auto out_of_memory_except = [&](std::optional<uint32_t> good) {
    // good is captured by value because this lambda outlives the outer call's parameter; tried is
    // shared by reference so the test can read it.
    return [&tried, good](uint32_t type) {
      tried.push_back(type);
      // An empty optional equals no type number, so std::nullopt makes each attempt fail.
      return type == good ? AllocationOutcome::kAllocated : AllocationOutcome::kOutOfMemory;
    };
  };
  EXPECT_EQ(
      allocate_in_placement(kDiscrete, 0b1111, Placement::kHostVisible, out_of_memory_except(2)),
      2u);
  EXPECT_EQ(tried, (std::vector<uint32_t>{3, 1, 2}));
  // Both halves record into the same vector, so the first run's entries must go before the second.
  tried.clear();
  EXPECT_EQ(allocate_in_placement(kDiscrete, 0b1111, Placement::kHostVisible,
                                  out_of_memory_except(std::nullopt)),
            std::nullopt);
  EXPECT_EQ(tried, (std::vector<uint32_t>{3, 1, 2}));  // type 0 is never host-visible
}

// All four types are allowed and device-only requires no flag, so three more could be tried after
// the first. A count of 1 shows that the exception ended the loop.
TEST(AllocateInPlacement, OtherFailuresAreNotRetried) {
  int calls = 0;
  EXPECT_THROW(allocate_in_placement(kDiscrete, 0b1111, Placement::kDeviceOnly,
                                     [&](uint32_t) -> AllocationOutcome {
                                       // Counted before the throw, so the failed attempt is
                                       // included.
                                       ++calls;
                                       throw std::runtime_error("device lost");
                                     }),
               std::runtime_error);
  EXPECT_EQ(calls, 1);
}

// In kDiscrete, types 0 and 3 are device-local and name heaps 0 and 2, giving 8 GiB + 256 MiB. The
// 16 GiB of heap 1 stay out because its types are only host-visible.
TEST(DeviceLocalSize, CountsEachHeapThatADeviceLocalTypeNamesOnce) {
  EXPECT_EQ(device_local_size(kDiscrete), (8ull << 30) + (256ull << 20));
  // Two device-local types on one heap; the heap's own flags are not consulted.
  EXPECT_EQ(device_local_size(memory({{kLocal, 0}, {kLocal | kVisible, 0}, {kVisible, 1}},
                                     {2ull << 30, 4ull << 30})),
            2ull << 30);
  // A heap that no device-local type names adds nothing, even when it is the only heap.
  EXPECT_EQ(device_local_size(memory({{kVisible | kCoherent, 0}}, {1ull << 30})), 0u);
  EXPECT_EQ(device_local_size(memory({}, {})), 0u);
}

}  // namespace
}  // namespace qelv::gpu
