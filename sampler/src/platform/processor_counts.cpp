/*
 * Counts physical cores by collapsing the kernel's logical CPUs into distinct package and core
 * pairs, and asks the C library for the online count.
 */
#include "platform/processor_counts.h"

#include <unistd.h>

#include <fstream>
#include <set>
#include <string>
#include <utility>

namespace sampler::platform {
namespace {

bool read_long(const std::filesystem::path& p, long& out) {
  std::ifstream in(p);
  return static_cast<bool>(in >> out);
}

}  // namespace

std::optional<int32_t> ProcessorCounts::physical_cpu() const {
  namespace fs = std::filesystem;
  // Core ids repeat across packages, so the package is part of the key. Two hardware threads that
  // both report (0, 3) count once.
  std::set<std::pair<long, long>> cores;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(root / "sys/devices/system/cpu", ec)) {
    const std::string name = entry.path().filename().string();
    // Keeps "cpu0" but not "cpufreq" or "cpuidle".
    if (name.size() < 4 || name.compare(0, 3, "cpu") != 0 ||
        name.find_first_not_of("0123456789", 3) != std::string::npos)
      continue;
    long online = 1;
    // A CPU without an online file counts as online.
    if (read_long(entry.path() / "online", online) && online == 0) continue;
    long package = 0, core = 0;
    if (!read_long(entry.path() / "topology/physical_package_id", package) ||
        !read_long(entry.path() / "topology/core_id", core))
      continue;
    cores.emplace(package, core);
  }
  if (cores.empty()) return std::nullopt;
  return static_cast<int32_t>(cores.size());
}

// Asks the running system, so `root` has no effect here.
long ProcessorCounts::online_processors() const { return sysconf(_SC_NPROCESSORS_ONLN); }

}  // namespace sampler::platform
