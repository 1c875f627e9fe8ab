// Physical core count, standing in for the hw.physicalcpu figure: the number of distinct
// (package, core) pairs among the online processors under /sys/devices/system/cpu.
#pragma once

#include <string>

namespace qelv {

// Reads the topology below `sysfs_cpu_root`; falls back to the logical processor count
// when the topology files are missing. Always at least 1.
unsigned physical_cores(const std::string& sysfs_cpu_root = "/sys/devices/system/cpu");

}  // namespace qelv
