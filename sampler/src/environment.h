// What a run reads from the machine: the SMC service, the root of the /proc and /sys
// trees, and the commands it starts. The program uses the fixed defaults; tests point
// them at fakes, fixture trees and fixture scripts.
#pragma once

#include <filesystem>
#include <string>

#include "platform/smc_service.h"

namespace sampler {

struct ToolPaths {
  std::string system_profiler = "/usr/sbin/system_profiler";
  std::string diskutil = "/usr/sbin/diskutil";
  // Run as: shell -c COMMAND, the shell found through the search path.
  std::string shell = "sh";
  std::string battery_command = "/usr/sbin/ioreg -i -w 0 -f -r -c AppleSmartBattery";
  std::string accelerator_command = "/usr/sbin/ioreg -r -d 1 -w 0 -c IOAccelerator";
};

struct Environment {
  platform::SmcService* smc = nullptr;
  std::filesystem::path root = "/";
  ToolPaths tools;
};

}  // namespace sampler
