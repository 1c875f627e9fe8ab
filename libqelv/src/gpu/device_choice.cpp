/*
 * Narrows the enumerated devices to those that can run the tests, orders them by type and picks
 * one by key. A Candidate holds an index into the devices vector, not a copy of the record, so
 * sorted_by_rank and choose_device must be given the same, unreordered vector that candidate_list
 * saw. A key naming a device is matched in candidate order; the rank decides only when the key
 * asks for that or matches nothing.
 */
#include "gpu/device_choice.h"

#include <algorithm>

namespace qelv::gpu {

uint8_t device_type_rank(VkPhysicalDeviceType type) {
  // Indexed by the raw device-type value.
  static constexpr uint8_t kRank[] = {4, 1, 0, 2, 3};
  const auto raw = static_cast<uint32_t>(type);
  // A raw value past the table, such as 77, gets the rank of "other" instead of reading out of
  // bounds.
  return raw < std::size(kRank) ? kRank[raw] : 4;
}

std::vector<Candidate> candidate_list(const std::vector<DeviceRecord>& devices) {
  std::vector<Candidate> candidates;
  for (std::size_t i = 0; i < devices.size(); ++i) {
    const DeviceRecord& d = devices[i];
    if (std::find(d.extensions.begin(), d.extensions.end(), kRequiredDeviceExtension) ==
        d.extensions.end())
      continue;
    const auto family =
        std::find_if(d.queue_families.begin(), d.queue_families.end(),
                     [](VkQueueFlags f) { return (f & VK_QUEUE_COMPUTE_BIT) != 0; });
    if (family == d.queue_families.end()) continue;
    // The iterator distance is the queue family index: flags {transfer, graphics|compute, compute}
    // give 1.
    candidates.push_back({i, static_cast<uint32_t>(family - d.queue_families.begin())});
  }
  return candidates;
}

std::vector<Candidate> sorted_by_rank(std::vector<Candidate> candidates,
                                      const std::vector<DeviceRecord>& devices) {
  std::stable_sort(
      candidates.begin(), candidates.end(), [&](const Candidate& a, const Candidate& b) {
        return device_type_rank(devices[a.device].type) < device_type_rank(devices[b.device].type);
      });
  return candidates;
}

std::optional<Candidate> choose_device(const std::vector<Candidate>& candidates,
                                       const std::vector<DeviceRecord>& devices, uint32_t key) {
  if (!asks_automatic_choice(key)) {
    for (const Candidate& c : candidates) {
      const DeviceRecord& d = devices[c.device];
      if (d.vendor_id == key >> 16 && d.device_id == (key & 0xFFFF)) return c;
    }
  }
  // front() on an empty vector is undefined, so an empty list has to leave here.
  if (candidates.empty()) return std::nullopt;
  return sorted_by_rank(candidates, devices).front();
}

}  // namespace qelv::gpu
