// The one way this library reaches Vulkan: the vkGetInstanceProcAddr of the loader that
// is linked into it. Every other entry point is looked up through it, so that is the only
// Vulkan symbol the library imports.
#pragma once

#include <vulkan/vulkan_core.h>

namespace qelv::gpu {

struct StaticallyLinkedVulkanLoader {
  // What the linked vkGetInstanceProcAddr returns for the instance (may be null) and name.
  static PFN_vkVoidFunction get_instance_proc_addr(VkInstance instance, const char* name);
};

}  // namespace qelv::gpu
