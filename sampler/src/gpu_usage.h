// GPU utilisation from the accelerator statistics listing: the last "GPU Activity..."
// figure, else the last "GPU Core Utilization", else the last "Device Utilization %".
#pragma once

#include <cstdint>
#include <string_view>

#include "command_runner.h"
#include "environment.h"
#include "result.h"

namespace sampler {

int32_t parse_gpu_usage(std::string_view listing);

// Runs the accelerator listing command; failing to start or wait for it is an error.
Result<int32_t, CommandFailure> read_gpu_usage(const ToolPaths& tools);

}  // namespace sampler
