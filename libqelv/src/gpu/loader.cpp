/*
 * Passes instance and name unchanged to the linked vkGetInstanceProcAddr, whose prototype comes
 * from vulkan.h.
 */
#include "gpu/loader.h"

#include <vulkan/vulkan.h>

namespace qelv::gpu {

PFN_vkVoidFunction StaticallyLinkedVulkanLoader::get_instance_proc_addr(VkInstance instance,
                                                                        const char* name) {
  return vkGetInstanceProcAddr(instance, name);
}

}  // namespace qelv::gpu
