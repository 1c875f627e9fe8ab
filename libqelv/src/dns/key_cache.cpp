/*
 * Keeps entries by name until they expire. Expired ones are not swept on a timer: find drops the
 * one it meets, and put clears them when a new name finds the map full.
 */
#include "dns/key_cache.h"

#include <algorithm>

namespace qelv::dns {

std::optional<KeyCache::Entry> KeyCache::find(const std::string& name, Clock::time_point now) {
  auto found = entries_.find(name);
  if (found == entries_.end()) return std::nullopt;
  if (found->second.expires <= now) {
    entries_.erase(found);
    return std::nullopt;
  }
  return found->second.entry;
}

void KeyCache::put(const std::string& name, Entry entry, uint32_t ttl_seconds,
                   Clock::time_point now) {
  if (ttl_seconds == 0 || capacity_ == 0) return;
  // Replacing a known name does not grow the map, so nothing is evicted for it.
  if (entries_.size() >= capacity_ && entries_.find(name) == entries_.end()) {
    std::erase_if(entries_, [now](const auto& e) { return e.second.expires <= now; });
    if (entries_.size() >= capacity_)
      entries_.erase(std::min_element(entries_.begin(), entries_.end(), [](auto& a, auto& b) {
        return a.second.expires < b.second.expires;
      }));
  }
  entries_[name] = Stored{std::move(entry), now + std::chrono::seconds(ttl_seconds)};
}

}  // namespace qelv::dns
