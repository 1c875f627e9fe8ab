// The 80-byte record the SMC user client takes and returns (same layout both ways,
// multi-byte fields in the machine's byte order). This is the driver's interface format,
// so every offset is pinned.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sampler {

inline constexpr uint32_t kSmcStructSelector = 2;
inline constexpr uint8_t kSmcCommandReadKeyInfo = 9;
inline constexpr uint8_t kSmcCommandReadValue = 5;
inline constexpr uint8_t kSmcResultKeyNotFound = 0x84;
inline constexpr uint32_t kSmcMaxDataSize = 32;

struct SmcKeyRecord {
  uint32_t key;
  uint8_t unused_4[24];
  uint32_t data_size;
  uint32_t data_type;
  uint8_t unused_36[4];
  uint8_t result;
  uint8_t unused_41;
  uint8_t command;
  uint8_t unused_43[5];
  uint8_t bytes[32];
};

static_assert(sizeof(SmcKeyRecord) == 80);
static_assert(offsetof(SmcKeyRecord, key) == 0);
static_assert(offsetof(SmcKeyRecord, unused_4) == 4);
static_assert(offsetof(SmcKeyRecord, data_size) == 28);
static_assert(offsetof(SmcKeyRecord, data_type) == 32);
static_assert(offsetof(SmcKeyRecord, unused_36) == 36);
static_assert(offsetof(SmcKeyRecord, result) == 40);
static_assert(offsetof(SmcKeyRecord, unused_41) == 41);
static_assert(offsetof(SmcKeyRecord, command) == 42);
static_assert(offsetof(SmcKeyRecord, unused_43) == 43);
static_assert(offsetof(SmcKeyRecord, bytes) == 48);

}  // namespace sampler
