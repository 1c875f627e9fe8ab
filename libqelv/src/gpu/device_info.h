// The description of one physical device that c2 and c3 return, and its compact JSON.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qelv::gpu {

struct DeviceInfo {
  std::string name;
  std::optional<std::string> driver;  // absent when the device reports no driver text
  uint64_t memory = 0;                // device-local bytes
  int32_t device_type = 4;            // the device-type rank, not the raw Vulkan value
  uint32_t device_id = 0;
  uint32_t vendor_id = 0;
};

// {"name":..,"driver":..,"memory":..,"device_type":..,"device_id":..,"vendor_id":..}
// without spaces; "driver" left out when absent.
std::string to_json(const DeviceInfo& info);
// The objects as one array, "[]" when there are none.
std::string to_json(const std::vector<DeviceInfo>& infos);

// What c2 and c3 return. Defined in device_setup.cpp but declared here, so that the export
// file does not parse Vulkan-Hpp for two strings.
// JSON array of every candidate's description; "" when the devices cannot be listed.
std::string all_device_info();
// JSON object of the automatically chosen device; "" when no device can be set up.
std::string primary_device_info();

}  // namespace qelv::gpu
