/*
 * Turns raw numeric arguments into values within fixed limits, without ever reporting an error:
 * amounts are clamped and unknown selectors get a text default.
 */
#include "os/export_rules.h"

#include <algorithm>

namespace qelv::os {

SpawnArguments clamp_spawn_arguments(uint64_t count, uint64_t memory_mib, uint64_t env_vars,
                                     uint64_t concurrency) {
  return {std::clamp<uint64_t>(count, 1, 1000), std::min<uint64_t>(memory_mib, 256),
          std::min<uint64_t>(env_vars, 100), std::clamp<uint64_t>(concurrency, 1, 32)};
}

FileKind file_kind_from_selector(uint32_t kind) {
  // Log is the highest selectable tag, so a selector can't produce Custom, which would need a
  // name.
  if (kind > FileKind::Log) return {FileKind::Txt, {}};
  return {static_cast<FileKind::Tag>(kind), {}};
}

ContentKind content_kind_from_selector(uint32_t mode) {
  if (mode > static_cast<uint32_t>(ContentKind::Empty)) return ContentKind::Text;
  return static_cast<ContentKind>(mode);
}

}  // namespace qelv::os
