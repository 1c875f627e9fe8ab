/*
 * Runs physical_cores against a made-up sysfs tree, a missing folder and the real machine. The
 * first gives an exact count; the last can only be bounded by the logical processor count.
 */
#include "platform/cpu_topology.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "platform/work_pool.h"

namespace qelv {
namespace {

namespace fs = std::filesystem;

// The process id in the name keeps simultaneous runs apart, and clearing the folder at both ends
// removes leftovers of an earlier run.
struct FakeSysfs {
  fs::path root = fs::temp_directory_path() / ("qelv_topology_" + std::to_string(::getpid()));
  FakeSysfs() { fs::remove_all(root); }
  ~FakeSysfs() { fs::remove_all(root); }
  void cpu(int n, int package, int core, int online = 1) {
    fs::path d = root / ("cpu" + std::to_string(n));
    fs::create_directories(d / "topology");
    std::ofstream(d / "topology" / "physical_package_id") << package << "\n";
    std::ofstream(d / "topology" / "core_id") << core << "\n";
    // Processor 0 gets no "online" file, which exercises the path where that file is missing.
    if (n != 0) std::ofstream(d / "online") << online << "\n";
  }
};

TEST(PhysicalCores, CountsDistinctPackageCorePairsOfOnlineProcessors) {
  FakeSysfs s;
  s.cpu(0, 0, 0);
  s.cpu(1, 0, 0);  // hyper-thread sibling
  s.cpu(2, 0, 1);
  s.cpu(3, 1, 0);  // same core id on another package
  s.cpu(4, 1, 1, /*online=*/0);
  fs::create_directories(s.root / "cpufreq");  // not a processor
  // The pairs (0,0), (0,1) and (1,0) remain: processor 1 repeats the first and processor 4 is
  // offline.
  EXPECT_EQ(physical_cores(s.root.string()), 3u);
}

TEST(PhysicalCores, FallsBackToLogicalProcessorsWithoutTopology) {
  EXPECT_EQ(physical_cores("/nonexistent"), logical_processors());
}

TEST(PhysicalCores, ThisMachineHasAtLeastOneAndNoMoreThanLogical) {
  unsigned n = physical_cores();
  EXPECT_GE(n, 1u);
  EXPECT_LE(n, logical_processors());
}

}  // namespace
}  // namespace qelv
