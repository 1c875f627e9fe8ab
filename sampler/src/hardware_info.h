// Hardware information for "-info": Metal families and version from the display report,
// and purgeable space per volume from the disk listing. Every failure gives an empty
// part; collect_info never fails.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "environment.h"
#include "records.h"

namespace sampler {

struct MetalSupport {
  std::vector<std::string> families;
  std::optional<std::string> version;
};

MetalSupport parse_metal_support(std::string_view report);
std::vector<VolumePurgeable> parse_purgeable_volumes(std::string_view listing);

MetalSupport read_metal_support(const ToolPaths& tools);
std::vector<VolumePurgeable> read_purgeable_volumes(const ToolPaths& tools);

Info collect_info(const ToolPaths& tools);

}  // namespace sampler
