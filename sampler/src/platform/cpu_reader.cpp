/*
 * Derives CPU load from the difference between two readings of the kernel's time counters, and
 * lists a frequency for each online CPU. Construction stores the first reading. Each refresh
 * compares a new reading with the stored one, replaces it and rebuilds the frequency list, so
 * usage covers the time since the previous refresh.
 */
#include "platform/cpu_reader.h"

#include <charconv>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "saturating.h"

namespace sampler::platform {
namespace {

// A decimal number at the start of `text` (after blanks); nothing when there is none or it
// does not fit.
std::optional<unsigned> leading_number(std::string_view text) {
  const std::size_t start = text.find_first_not_of(" \t");
  if (start == std::string_view::npos) return std::nullopt;
  unsigned n = 0;
  // from_chars skips no blanks itself, hence the search above. It stops at the first other
  // character, so "0 0 0" gives 0, and 4294967296 is rejected where unsigned has 32 bits.
  const auto [end, ec] = std::from_chars(text.data() + start, text.data() + text.size(), n);
  if (ec != std::errc()) return std::nullopt;
  return n;
}

// The "cpuN" numbers of /proc/stat, in file order: the online CPUs.
std::vector<unsigned> cpu_numbers(const std::filesystem::path& stat) {
  std::vector<unsigned> numbers;
  std::ifstream in(stat);
  std::string line;
  while (std::getline(in, line)) {
    // The digit test drops the summary line, which has a blank after "cpu".
    if (line.size() < 4 || line.compare(0, 3, "cpu") != 0 || line[3] < '0' || line[3] > '9')
      continue;
    if (const auto n = leading_number(std::string_view(line).substr(3))) numbers.push_back(*n);
  }
  return numbers;
}

// "cpu MHz" per processor number from /proc/cpuinfo.
std::map<unsigned, double> cpuinfo_mhz(const std::filesystem::path& cpuinfo) {
  std::map<unsigned, double> mhz;
  std::ifstream in(cpuinfo);
  std::string line;
  std::optional<unsigned> processor;
  while (std::getline(in, line)) {
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    // Names are padded with tabs before the colon: "cpu MHz\t\t" becomes "cpu MHz".
    const std::string name = line.substr(0, line.find_last_not_of(" \t", colon - 1) + 1);
    if (name == "processor") {
      // An unusable number clears `processor`, so the speed that follows is not credited to the
      // previous CPU.
      processor = leading_number(std::string_view(line).substr(colon + 1));
    } else if (name == "cpu MHz" && processor) {
      std::istringstream value(line.substr(colon + 1));
      double v;
      if (value >> v && v >= 0) mhz[*processor] = v;
    }
  }
  return mhz;
}

}  // namespace

CpuReader::CpuReader(std::filesystem::path root) : root_(std::move(root)) {
  last_ = read_counters();
  read_frequencies();
}

CpuReader::Counters CpuReader::read_counters() const {
  std::ifstream in(root_ / "proc/stat");
  std::string label;
  Counters c;
  // An unreadable file gives zero counters, which refresh() turns into a usage of 0.
  if (!(in >> label) || label != "cpu") return c;
  // user nice system idle iowait irq softirq steal; guest time is already in user.
  uint64_t field[8] = {};
  for (uint64_t& f : field)
    if (!(in >> f)) break;
  const uint64_t idle = field[3] + field[4];
  for (uint64_t f : field) c.total += f;
  c.busy = c.total - idle;
  return c;
}

void CpuReader::refresh() {
  const Counters now = read_counters();
  // A counter that went backwards counts as no progress, since the unsigned subtraction would wrap
  // to a huge value.
  const uint64_t total = now.total >= last_.total ? now.total - last_.total : 0;
  const uint64_t busy = now.busy >= last_.busy ? now.busy - last_.busy : 0;
  // Example: busy 200 to 500 and total 1000 to 1400 give 300 * 100 / 400 = 75.
  usage_ = total == 0
               ? 0.0f
               : static_cast<float>(static_cast<double>(busy) * 100.0 / static_cast<double>(total));
  last_ = now;
  read_frequencies();
}

void CpuReader::read_frequencies() {
  cpus_.clear();
  const auto numbers = cpu_numbers(root_ / "proc/stat");
  std::map<unsigned, double> fallback;
  bool fallback_read = false;
  for (const unsigned n : numbers) {
    Cpu cpu;
    std::ifstream cur(root_ / ("sys/devices/system/cpu/cpu" + std::to_string(n)) /
                      "cpufreq/scaling_cur_freq");
    uint64_t khz;
    if (cur >> khz) {
      cpu.frequency_mhz = khz / 1000;
    } else {
      // /proc/cpuinfo is parsed at most once per call, and only if some CPU lacks a cpufreq value.
      if (!fallback_read) fallback = cpuinfo_mhz(root_ / "proc/cpuinfo"), fallback_read = true;
      if (const auto it = fallback.find(n); it != fallback.end())
        cpu.frequency_mhz = to_u64_saturating(it->second);
    }
    // A CPU without a known frequency is still added, with 0. Positions follow /proc/stat, not the
    // CPU numbers.
    cpus_.push_back(cpu);
  }
}

}  // namespace sampler::platform
