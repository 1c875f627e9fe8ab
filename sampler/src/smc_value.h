// Raw SMC key values and their decoding by SMC data type.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace sampler {

struct DataValue {
  uint32_t key = 0;
  uint32_t data_size = 0;  // at most 32; only this many bytes are meaningful
  uint32_t data_type = 0;
  std::array<uint8_t, 32> bytes{};
};

struct SmcFlag {
  bool value;
  bool operator==(const SmcFlag&) const = default;
};
struct SmcFloat {
  float value;
  bool operator==(const SmcFloat&) const = default;
};
struct SmcInt {
  int64_t value;
  bool operator==(const SmcInt&) const = default;
};
struct SmcUint {
  uint64_t value;
  bool operator==(const SmcUint&) const = default;
};
struct SmcStr {
  std::string value;
  bool operator==(const SmcStr&) const = default;
};
struct SmcUnknown {
  std::vector<uint8_t> value;
  bool operator==(const SmcUnknown&) const = default;
};

using SmcValue = std::variant<SmcFlag, SmcFloat, SmcInt, SmcUint, SmcStr, SmcUnknown>;

// The byte count does not fit the data type.
struct SizeMismatch {
  bool operator==(const SizeMismatch&) const = default;
};

using ConvertResult = std::variant<SmcValue, SizeMismatch>;

ConvertResult convert(std::span<const uint8_t> bytes, uint32_t data_type);

}  // namespace sampler
