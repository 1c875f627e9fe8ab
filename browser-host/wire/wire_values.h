// The value kinds that the wire records are made of, beyond plain numbers and booleans.
//
// - Text: UTF-8 text, or absent (JSON null). Producers of the non-optional fields normally
//   fill in a text; holding absent there is still legal, and the validators decide.
// - Lists, maps and int32 arrays are shared, immutable and may be absent (a null pointer).
//   A record compares them by identity (the same object), never by contents, and copying a
//   record shares them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "wire/record_list.h"

namespace velmora::host {

using Text = std::optional<std::string>;

// A map from text to text (the value may be absent) that keeps its keys unique and in the
// order in which they were first added. Keys compare exactly (ordinal, case-sensitive).
class TextMap {
 public:
  using Entry = std::pair<std::string, Text>;

  TextMap() = default;
  TextMap(std::initializer_list<Entry> entries);
  TextMap(const TextMap& other);
  TextMap& operator=(const TextMap& other);
  TextMap(TextMap&&) noexcept = default;
  TextMap& operator=(TextMap&&) noexcept = default;

  // Adds `key` at the end, or, when it is already there, replaces its value in place.
  void Set(std::string key, Text value);
  // The value under `key`, or nullptr when the key is not in the map.
  const Text* Find(std::string_view key) const;

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }
  const std::vector<Entry>& entries() const { return entries_; }

 private:
  std::vector<Entry> entries_;
  // Built once the map is large, so that a hostile object with many keys stays linear.
  std::unique_ptr<std::unordered_map<std::string, std::size_t>> index_;
};

using TextMapPtr = std::shared_ptr<const TextMap>;

using Int32Array = std::shared_ptr<const std::vector<int32_t>>;

}  // namespace velmora::host
