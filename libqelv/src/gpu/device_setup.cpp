/*
 * Creates the Vulkan instance, turns each physical device into a plain record for the choice
 * rules, and opens or describes what they pick. enumerate() is the common start: all_devices sorts
 * its candidates for listing, while setup_device chooses from them and creates a logical device
 * with one queue. Records and devices share their indices, and a candidate's index is valid for
 * both. Vulkan errors in enumeration and device creation become error text, which the two JSON
 * functions turn into an empty string.
 */
#include "gpu/device_setup.h"

#include <algorithm>

#include "gpu/loader.h"
#include "gpu/memory_placement.h"

namespace qelv::gpu {
namespace {

// The string_view makes this compare characters; comparing the two pointers would not find equal
// names.
bool offers(const std::vector<vk::ExtensionProperties>& extensions, const char* name) {
  return std::any_of(extensions.begin(), extensions.end(), [&](const vk::ExtensionProperties& e) {
    return std::string_view(e.extensionName.data()) == name;
  });
}

std::unique_ptr<VulkanInstance> create_instance() {
  vk::raii::Context context(&StaticallyLinkedVulkanLoader::get_instance_proc_addr);
  // 1.1 keeps the driver-properties query; names stay null, so there is no application or
  // engine information.
  const vk::ApplicationInfo app(nullptr, 0, nullptr, 0, VK_API_VERSION_1_1);
  vk::InstanceCreateInfo info({}, &app);
  // The create info stores the address of this pointer variable, so it must be a named local that
  // lives until the instance is created.
  const char* portability = VK_KHR_PORTABILITY_ENUMERATION_EXTENSION_NAME;
  if (offers(context.enumerateInstanceExtensionProperties(), portability)) {
    // Without this flag the loader leaves out devices that implement Vulkan only through the
    // portability subset. The flag is valid only with the extension enabled, so the two are set
    // together.
    info.flags = vk::InstanceCreateFlagBits::eEnumeratePortabilityKHR;
    info.setPEnabledExtensionNames(portability);
  }
  vk::raii::Instance instance(context, info);
  return std::make_unique<VulkanInstance>(VulkanInstance{std::move(context), std::move(instance)});
}

// Copies what the choice rules need into plain types, so they can work without a live device.
DeviceRecord record_of(const vk::raii::PhysicalDevice& device) {
  const vk::PhysicalDeviceProperties p = device.getProperties();
  DeviceRecord r;
  r.vendor_id = p.vendorID;
  r.device_id = p.deviceID;
  r.type = static_cast<VkPhysicalDeviceType>(p.deviceType);
  for (const auto& e : device.enumerateDeviceExtensionProperties())
    r.extensions.emplace_back(e.extensionName.data());
  for (const auto& f : device.getQueueFamilyProperties())
    r.queue_families.push_back(static_cast<VkQueueFlags>(f.queueFlags));
  return r;
}

// Instance, enumeration and the unsorted candidate list.
DeviceList enumerate() {
  DeviceList list;
  try {
    // The instance goes into the list first because the device handles are usable only while it
    // exists.
    list.instance = create_instance();
    vk::raii::PhysicalDevices devices(list.instance->instance);
    for (auto& d : devices) {
      // The record has to be taken before the device is moved from. One push to each vector per
      // turn keeps their indices equal.
      list.records.push_back(record_of(d));
      list.devices.push_back(std::move(d));
    }
    list.candidates = candidate_list(list.records);
  } catch (const vk::SystemError& e) {
    // Drops whatever was gathered before the failure, so callers never see a half-built list. An
    // enumeration that succeeds with no devices leaves the error empty.
    return DeviceList{nullptr, {}, {}, {}, e.what()};
  }
  return list;
}

}  // namespace

// Only the candidates are reordered; devices and records stay in enumeration order. After a
// failure there is nothing to sort and the error passes through.
DeviceList all_devices() {
  DeviceList list = enumerate();
  list.candidates = sorted_by_rank(std::move(list.candidates), list.records);
  return list;
}

DeviceSetup setup_device(uint32_t key) {
  DeviceList list = enumerate();
  if (!list.error.empty()) return {nullptr, list.error};
  // The unsorted list is enough here, as choose_device ranks the candidates itself when it needs
  // to.
  const auto chosen = choose_device(list.candidates, list.records, key);
  if (!chosen) return {nullptr, "No suitable physical device found"};
  try {
    vk::raii::PhysicalDevice& physical = list.devices[chosen->device];
    // The queue info keeps a pointer to this value, so it must outlive the device creation below.
    const float priority = 0.5f;
    const vk::DeviceQueueCreateInfo queue_info({}, chosen->family, 1, &priority);
    const char* extension = kRequiredDeviceExtension;
    const vk::DeviceCreateInfo info({}, queue_info, {}, extension);
    vk::raii::Device device(physical, info);
    // Index 0 is the only valid one, since a single queue was requested from this family.
    vk::raii::Queue queue(device, chosen->family, 0);
    const auto properties = physical.getProperties();
    const auto memory = physical.getMemoryProperties();
    // The properties were read above because physical is moved from here. Members are destroyed in
    // reverse order, so the queue and device go before the instance they depend on.
    return {std::make_unique<GpuDevice>(GpuDevice{std::move(list.instance), std::move(physical),
                                                  chosen->family, properties, memory,
                                                  std::move(device), std::move(queue)}),
            {}};
  } catch (const vk::SystemError& e) {
    return {nullptr, e.what()};
  }
}

DeviceInfo describe(const vk::raii::PhysicalDevice& device) {
  const vk::PhysicalDeviceProperties p = device.getProperties();
  DeviceInfo info;
  info.name = p.deviceName.data();
  // The driver text needs a 1.2 device or the extension that brought it.
  const bool has_driver_properties =
      p.apiVersion >= VK_API_VERSION_1_2 ||
      offers(device.enumerateDeviceExtensionProperties(), VK_KHR_DRIVER_PROPERTIES_EXTENSION_NAME);
  if (has_driver_properties) {
    const auto chain =
        device.getProperties2<vk::PhysicalDeviceProperties2, vk::PhysicalDeviceDriverProperties>();
    const std::string text = chain.get<vk::PhysicalDeviceDriverProperties>().driverInfo.data();
    // An empty text leaves the driver unset, so the JSON omits the key instead of showing an empty
    // value.
    if (!text.empty()) info.driver = text;
  }
  info.memory = device_local_size(device.getMemoryProperties());
  info.device_type = device_type_rank(static_cast<VkPhysicalDeviceType>(p.deviceType));
  info.device_id = p.deviceID;
  info.vendor_id = p.vendorID;
  return info;
}

std::string all_device_info() {
  const DeviceList list = all_devices();
  if (!list.error.empty()) return "";
  std::vector<DeviceInfo> infos;
  // Walks the candidates, so the output follows rank: a CPU at index 0 and a discrete device at
  // index 1 are listed as 1, 0. With no candidates the result is "[]", not the "" of a failure.
  for (const Candidate& c : list.candidates) infos.push_back(describe(list.devices[c.device]));
  return to_json(infos);
}

std::string primary_device_info() {
  // Key 0 asks for the automatic choice. The logical device is really created, so one that fails
  // to open is not described.
  const DeviceSetup setup = setup_device(0);
  if (!setup.device) return "";
  return to_json(describe(setup.device->physical));
}

}  // namespace qelv::gpu
