// CPU usage and frequency reader: usage from the counters of <root>/proc/stat between the
// first measurement (at creation) and the latest refresh; per-CPU frequency in MHz from
// cpufreq's scaling_cur_freq, else the "cpu MHz" lines of <root>/proc/cpuinfo.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace sampler::platform {

class CpuReader {
 public:
  struct Cpu {
    uint64_t frequency_mhz = 0;
  };

  // Takes the first measurement.
  explicit CpuReader(std::filesystem::path root = "/");

  void refresh();
  // Busy share of all CPUs over the interval, percent; 0 when no time passed.
  float global_usage() const { return usage_; }
  const std::vector<Cpu>& cpus() const { return cpus_; }

 private:
  struct Counters {
    uint64_t busy = 0;
    uint64_t total = 0;
  };
  Counters read_counters() const;
  void read_frequencies();

  std::filesystem::path root_;
  Counters last_;
  float usage_ = 0.0f;
  std::vector<Cpu> cpus_;
};

}  // namespace sampler::platform
