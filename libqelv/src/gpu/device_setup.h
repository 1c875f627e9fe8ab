// The shared front of the GPU tests: an instance of our own on every call, the devices
// that can run compute tests, the device a key picks with one compute queue, and the
// device descriptions of c2 and c3. Nothing is cached between calls.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "gpu/device_choice.h"
#include "gpu/device_info.h"
#include "gpu/vulkan.h"

namespace qelv::gpu {

struct VulkanInstance {
  vk::raii::Context context;
  vk::raii::Instance instance;
};

// A logical device with its one compute queue; it keeps its instance alive.
struct GpuDevice {
  std::unique_ptr<VulkanInstance> instance;
  vk::raii::PhysicalDevice physical;
  uint32_t family;
  vk::PhysicalDeviceProperties properties;
  vk::PhysicalDeviceMemoryProperties memory;
  vk::raii::Device device;
  vk::raii::Queue queue;

  uint64_t key() const { return device_key(properties.vendorID, properties.deviceID); }
};

// The device or why there is none. The text never leaves the library.
struct DeviceSetup {
  std::unique_ptr<GpuDevice> device;
  std::string error;
};
DeviceSetup setup_device(uint32_t key);

// Every candidate, stably sorted by device-type rank, with the instance they belong to.
struct DeviceList {
  std::unique_ptr<VulkanInstance> instance;
  std::vector<vk::raii::PhysicalDevice> devices;  // in enumeration order
  std::vector<DeviceRecord> records;              // one per device
  std::vector<Candidate> candidates;
  std::string error;  // set, and the rest empty, when the list could not be built
};
DeviceList all_devices();

DeviceInfo describe(const vk::raii::PhysicalDevice& device);

}  // namespace qelv::gpu
