/*
 * Keeps text pairs in a vector, which fixes their order, and adds a hash index from key to vector
 * position at 16 entries; smaller maps are scanned.
 */
#include "wire/wire_values.h"

namespace velmora::host {
namespace {
constexpr std::size_t kIndexThreshold = 16;
}

TextMap::TextMap(std::initializer_list<Entry> entries) {
  for (const auto& [key, value] : entries) Set(key, value);
}

TextMap::TextMap(const TextMap& other) : entries_(other.entries_) {
  // The index stores positions, not pointers, so a copy of it fits the copied vector.
  if (other.index_)
    index_ = std::make_unique<std::unordered_map<std::string, std::size_t>>(*other.index_);
}

TextMap& TextMap::operator=(const TextMap& other) {
  // The copy is finished before the move, so a throwing allocation leaves this map unchanged.
  if (this != &other) *this = TextMap(other);
  return *this;
}

void TextMap::Set(std::string key, Text value) {
  if (index_) {
    // The size before appending is the new entry's position; try_emplace copies key, leaving it
    // intact for the move below.
    const auto [it, inserted] = index_->try_emplace(key, entries_.size());
    if (!inserted) {
      entries_[it->second].second = std::move(value);
      return;
    }
    entries_.emplace_back(std::move(key), std::move(value));
    return;
  }
  for (auto& entry : entries_) {
    if (entry.first == key) {
      entry.second = std::move(value);
      return;
    }
  }
  entries_.emplace_back(std::move(key), std::move(value));
  if (entries_.size() >= kIndexThreshold) {
    index_ = std::make_unique<std::unordered_map<std::string, std::size_t>>();
    for (std::size_t i = 0; i < entries_.size(); ++i) index_->emplace(entries_[i].first, i);
  }
}

const Text* TextMap::Find(std::string_view key) const {
  if (index_) {
    const auto it = index_->find(std::string(key));
    // This pointer may dangle once a later Set grows the vector.
    return it == index_->end() ? nullptr : &entries_[it->second].second;
  }
  for (const auto& entry : entries_) {
    if (entry.first == key) return &entry.second;
  }
  return nullptr;
}

}  // namespace velmora::host
