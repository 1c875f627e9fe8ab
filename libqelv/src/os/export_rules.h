// The rules the two OS exports apply to their arguments before any work starts.
#pragma once

#include <cstdint>

#include "os/file_kinds.h"

namespace qelv::os {

struct SpawnArguments {
  uint64_t count, memory_mib, env_vars, concurrency;
  friend bool operator==(const SpawnArguments&, const SpawnArguments&) = default;
};

// os1: count into 1..1000, memory_mib up to 256, env_vars up to 100, concurrency into
// 1..32.
SpawnArguments clamp_spawn_arguments(uint64_t count, uint64_t memory_mib, uint64_t env_vars,
                                     uint64_t concurrency);

// os2: selectors 0-6 name the FileKind of that number, larger ones Txt; 0-4 name the
// ContentKind of that number, larger ones Text.
FileKind file_kind_from_selector(uint32_t kind);
ContentKind content_kind_from_selector(uint32_t mode);

}  // namespace qelv::os
