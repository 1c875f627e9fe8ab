// Which physical devices can run the compute tests, and which one a device key picks.
// Works on plain records of what each device reports, so the rules can be tested
// without a Vulkan implementation.
#pragma once

#include <vulkan/vulkan_core.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qelv::gpu {

inline constexpr const char* kRequiredDeviceExtension = "VK_KHR_storage_buffer_storage_class";

// What the choice needs to know of one physical device, in enumeration order.
struct DeviceRecord {
  uint32_t vendor_id = 0;
  uint32_t device_id = 0;
  VkPhysicalDeviceType type = VK_PHYSICAL_DEVICE_TYPE_OTHER;
  std::vector<std::string> extensions;
  std::vector<VkQueueFlags> queue_families;
};

// A device that can run the tests: its position in enumeration order and its first
// queue family with compute.
struct Candidate {
  std::size_t device;
  uint32_t family;
};

// Lower is preferred: discrete 0, integrated 1, virtual 2, CPU 3, other (and anything
// unknown) 4.
uint8_t device_type_rank(VkPhysicalDeviceType type);

// vendor_id << 16 | device_id, in 64 bits: some vendor identifiers need more than 16.
constexpr uint64_t device_key(uint32_t vendor_id, uint32_t device_id) {
  return uint64_t{vendor_id} << 16 | device_id;
}

// Keys 0, 1, 0x10000 and 0x10001 ask for the automatic choice.
constexpr bool asks_automatic_choice(uint32_t key) { return (key & 0xFFFF) < 2 && key < 0x20000; }

// Devices offering the required extension and a compute queue family, in enumeration order.
std::vector<Candidate> candidate_list(const std::vector<DeviceRecord>& devices);

// The candidates stably sorted by device-type rank.
std::vector<Candidate> sorted_by_rank(std::vector<Candidate> candidates,
                                      const std::vector<DeviceRecord>& devices);

// The candidate the key picks: the first whose identifiers match the key's two halves,
// else the automatic choice (lowest rank, first enumerated). Empty when there is none.
std::optional<Candidate> choose_device(const std::vector<Candidate>& candidates,
                                       const std::vector<DeviceRecord>& devices, uint32_t key);

}  // namespace qelv::gpu
