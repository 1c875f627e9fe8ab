// Where a buffer's memory comes from: two placements, each a rule over memory-property
// flags, a mismatch score that picks the memory type, and the retry that strikes a type
// out when it has run out of memory. Also the device-local size the tests report.
#pragma once

#include <vulkan/vulkan_core.h>

#include <cstdint>
#include <functional>
#include <optional>

namespace qelv::gpu {

enum class Placement {
  kHostVisible,  // the host can map it; device-local preferred, host-cached avoided
  kDeviceOnly,   // device-local preferred, host-visible avoided
};

struct PlacementRule {
  VkMemoryPropertyFlags required;
  VkMemoryPropertyFlags preferred;
  VkMemoryPropertyFlags avoided;
};
PlacementRule placement_rule(Placement placement);

// Each preferred flag missing and each avoided flag present counts one.
int placement_mismatches(VkMemoryPropertyFlags type_flags, const PlacementRule& rule);

// Among the types in `allowed_types` (bit i = type i) carrying every required flag, the one
// with the fewest mismatches, the lowest index on ties.
std::optional<uint32_t> choose_memory_type(const VkPhysicalDeviceMemoryProperties& memory,
                                           uint32_t allowed_types, Placement placement);

// What one allocation attempt from a memory type gave.
enum class AllocationOutcome { kAllocated, kOutOfMemory };

// Chooses a type and calls `allocate` with it; a type that is out of memory is struck from
// the allowed set and the choice made again. The type allocated from, or empty when no
// type is left. Other failures are `allocate`'s to throw.
std::optional<uint32_t> allocate_in_placement(
    const VkPhysicalDeviceMemoryProperties& memory, uint32_t allowed_types, Placement placement,
    const std::function<AllocationOutcome(uint32_t type)>& allocate);

// The summed size of every heap that some device-local memory type names, each heap once.
uint64_t device_local_size(const VkPhysicalDeviceMemoryProperties& memory);

}  // namespace qelv::gpu
