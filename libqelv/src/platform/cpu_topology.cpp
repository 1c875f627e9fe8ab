/*
 * Counts physical cores by walking the processor folders in sysfs and collecting distinct package
 * and core pairs.
 */
#include "platform/cpu_topology.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <utility>

#include "platform/work_pool.h"

namespace qelv {
namespace {

bool read_int(const std::filesystem::path& p, long& out) {
  std::ifstream in(p);
  return static_cast<bool>(in >> out);
}

}  // namespace

unsigned physical_cores(const std::string& sysfs_cpu_root) {
  namespace fs = std::filesystem;
  std::set<std::pair<long, long>> cores;
  std::error_code ec;
  // With `ec`, a missing root yields an empty loop instead of an exception, and the fallback below
  // applies.
  for (const auto& entry : fs::directory_iterator(sysfs_cpu_root, ec)) {
    const std::string name = entry.path().filename().string();
    // Accepts "cpu0" or "cpu12"; skips "cpu" and "cpufreq".
    if (name.size() < 4 || name.compare(0, 3, "cpu") != 0 ||
        name.find_first_not_of("0123456789", 3) != std::string::npos)
      continue;
    long online = 1;
    // A processor without a readable "online" file counts as online.
    if (read_int(entry.path() / "online", online) && online == 0) continue;
    long package = 0, core = 0;
    if (!read_int(entry.path() / "topology" / "physical_package_id", package) ||
        !read_int(entry.path() / "topology" / "core_id", core))
      continue;
    // Hardware threads of one core share the pair, so the set keeps it once.
    cores.emplace(package, core);
  }
  if (cores.empty()) return logical_processors();
  return static_cast<unsigned>(cores.size());
}

}  // namespace qelv
