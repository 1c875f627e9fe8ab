// Stands in for the "hw.physicalcpu" figure (distinct (package, core) pairs under
// <root>/sys/devices/system/cpu) and the online processor count.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace sampler::platform {

struct ProcessorCounts {
  std::filesystem::path root = "/";

  // Empty when the topology cannot be read, as a failing sysctl call.
  std::optional<int32_t> physical_cpu() const;
  // sysconf(_SC_NPROCESSORS_ONLN); -1 on failure.
  long online_processors() const;
};

}  // namespace sampler::platform
