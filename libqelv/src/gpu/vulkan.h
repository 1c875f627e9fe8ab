// Vulkan-Hpp as this module uses it: every entry point comes from the linked loader's
// vkGetInstanceProcAddr, handed to vk::raii::Context, never from the dynamic loader tool.
// Precompiled for the gpu targets: the RAII header alone takes seconds to parse.
#pragma once

#define VULKAN_HPP_ENABLE_DYNAMIC_LOADER_TOOL 0
#include <vulkan/vulkan_raii.hpp>
