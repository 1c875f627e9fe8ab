/*
 * Picks the memory type for a buffer by filtering on required flags and scoring the rest.
 * allocate_in_placement drives it: it asks choose_memory_type for the best type, tries it through
 * the callback and asks again with a smaller allowed set after a failure. Nothing here calls
 * Vulkan.
 */
#include "gpu/memory_placement.h"

#include <bit>

namespace qelv::gpu {

PlacementRule placement_rule(Placement placement) {
  switch (placement) {
    case Placement::kHostVisible:
      return {VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT,
              VK_MEMORY_PROPERTY_HOST_CACHED_BIT};
    case Placement::kDeviceOnly:
      break;
  }
  // Nothing is required for device-only, so a host-visible type without device-local memory still
  // serves as a last resort.
  return {0, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT};
}

int placement_mismatches(VkMemoryPropertyFlags type_flags, const PlacementRule& rule) {
  // A host-visible, host-cached type scores 2 under the host-visible rule: device-local is missing
  // and host-cached is present.
  return std::popcount(rule.preferred & ~type_flags) + std::popcount(rule.avoided & type_flags);
}

std::optional<uint32_t> choose_memory_type(const VkPhysicalDeviceMemoryProperties& memory,
                                           uint32_t allowed_types, Placement placement) {
  const PlacementRule rule = placement_rule(placement);
  std::optional<uint32_t> best;
  int best_mismatches = 0;
  // The cap of 32 keeps the shift below the width of the mask.
  for (uint32_t i = 0; i < memory.memoryTypeCount && i < 32; ++i) {
    if ((allowed_types >> i & 1) == 0) continue;
    const VkMemoryPropertyFlags flags = memory.memoryTypes[i].propertyFlags;
    if ((flags & rule.required) != rule.required) continue;
    const int mismatches = placement_mismatches(flags, rule);
    // The strict comparison lets the earlier type win a tie.
    if (!best || mismatches < best_mismatches) {
      best = i;
      best_mismatches = mismatches;
    }
  }
  return best;
}

std::optional<uint32_t> allocate_in_placement(
    const VkPhysicalDeviceMemoryProperties& memory, uint32_t allowed_types, Placement placement,
    const std::function<AllocationOutcome(uint32_t type)>& allocate) {
  while (const auto type = choose_memory_type(memory, allowed_types, placement)) {
    if (allocate(*type) == AllocationOutcome::kAllocated) return type;
    // Each failure clears one set bit, so the loop ends after at most 32 attempts.
    allowed_types &= ~(uint32_t{1} << *type);
  }
  return std::nullopt;
}

uint64_t device_local_size(const VkPhysicalDeviceMemoryProperties& memory) {
  uint64_t heaps_named = 0;  // bit h: heap h has a device-local type
  for (uint32_t i = 0; i < memory.memoryTypeCount && i < VK_MAX_MEMORY_TYPES; ++i)
    if (memory.memoryTypes[i].propertyFlags & VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT)
      heaps_named |= uint64_t{1} << memory.memoryTypes[i].heapIndex;
  uint64_t total = 0;
  for (uint32_t h = 0; h < memory.memoryHeapCount && h < VK_MAX_MEMORY_HEAPS; ++h)
    if (heaps_named >> h & 1) total += memory.memoryHeaps[h].size;
  return total;
}

}  // namespace qelv::gpu
