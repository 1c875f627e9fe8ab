/*
 * Answers SMC struct calls from Linux hwmon and powercap files. Opening a connection walks both
 * trees once below the root and stores, for that connection, which temperature file or energy
 * counters stand behind each key. Later calls look the key up in that session. A temperature is
 * read from its file on every request, while power is worked out for all zones together on the
 * first power read and then kept until the connection closes. A call with a connection number that
 * was not opened, or was already closed, is refused.
 */
#include "platform/smc_linux.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>

#include "four_cc.h"
#include "smc_key_record.h"

namespace sampler::platform {
namespace {

namespace fs = std::filesystem;

constexpr io_service_t kSmcService = 1;

// A missing or empty file gives none, while a file holding just a newline gives an empty string.
// The newline is stripped, so callers can compare names with ==.
std::optional<std::string> read_line(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  if (!std::getline(in, line)) return std::nullopt;
  return line;
}

// Whitespace before the number and any text after it are ignored. A file that is missing, empty or
// does not start with a number gives none.
std::optional<double> read_number(const fs::path& file) {
  std::ifstream in(file);
  double v;
  if (!(in >> v)) return std::nullopt;
  return v;
}

// Entries of `dir` in name order, or none.
std::vector<fs::path> list(const fs::path& dir) {
  std::vector<fs::path> out;
  // Passing an error code makes a folder that cannot be opened act as an empty one instead of
  // throwing, so a machine without hwmon or powercap simply has no sensors.
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) out.push_back(e.path());
  // Directory iteration has no set order, and discover() depends on this one: the first device to
  // claim a key usually keeps it, and the GPU takes its first input.
  std::sort(out.begin(), out.end(), [](const fs::path& a, const fs::path& b) {
    const std::string x = a.filename().string(), y = b.filename().string();
    return std::make_tuple(x.size(), x) < std::make_tuple(y.size(), y);  // hwmon2 before hwmon10
  });
  return out;
}

// tempN_input files of one hwmon folder with their labels ("" when unlabelled).
std::vector<std::pair<std::string, fs::path>> temperature_inputs(const fs::path& hwmon) {
  std::vector<std::pair<std::string, fs::path>> out;
  for (const auto& file : list(hwmon)) {
    const std::string name = file.filename().string();
    // Eleven is "temp" (4) plus "_input" (6) plus at least one character between them, which also
    // keeps the compare position below from underflowing on short names.
    if (name.rfind("temp", 0) != 0 || name.size() < 11 ||
        name.compare(name.size() - 6, 6, "_input") != 0)
      continue;
    const std::string stem = name.substr(0, name.size() - 6);
    out.emplace_back(read_line(hwmon / (stem + "_label")).value_or(""), file);
  }
  return out;
}

// The number after `prefix` in a label such as "Core 3", or none when the label has another
// prefix or the rest is not a number that fits.
std::optional<long> label_number(const std::string& label, std::string_view prefix) {
  if (label.rfind(prefix, 0) != 0) return std::nullopt;
  const char* first = label.data() + prefix.size();
  const char* last = label.data() + label.size();
  long n = 0;
  const auto [end, error] = std::from_chars(first, last, n);
  // from_chars must consume the whole rest: "Core 3abc" stops at 'a', "Core " has no digits and a
  // 20-digit number is out of range, so all three give none.
  if (error != std::errc{} || end != last) return std::nullopt;
  return n;
}

// The index becomes the third character by counting up from '0' (0x30): 1 gives TC1C, and 10 gives
// the character after '9'. The sum is cut to one byte, so indexes 256 apart would share a key.
constexpr uint32_t core_key(unsigned n) {
  return four_cc('T', 'C', static_cast<char>(static_cast<uint8_t>(0x30 + n)), 'C');
}

}  // namespace

LinuxSmcService::Clock LinuxSmcService::steady_clock() {
  return {[] { return std::chrono::steady_clock::now(); },
          [](std::chrono::steady_clock::duration d) { std::this_thread::sleep_for(d); }};
}

LinuxSmcService::LinuxSmcService(fs::path root, Clock clock)
    : root_(std::move(root)), clock_(std::move(clock)) {}

// Only files that exist now are recorded; a sensor appearing later needs a new connection. Since
// emplace keeps an existing entry, the first of two GPUs in name order supplies TGDD.
LinuxSmcService::Session LinuxSmcService::discover() const {
  Session s;
  struct Core {
    long package;
    long core;
    fs::path file;
  };
  std::vector<Core> cores;
  for (const auto& hwmon : list(root_ / "sys/class/hwmon")) {
    const std::string name = read_line(hwmon / "name").value_or("");
    const auto inputs = temperature_inputs(hwmon);
    if (name == "coretemp") {
      // Stays -1 when no package label parses, which sorts those cores ahead of the numbered
      // packages.
      long package = -1;
      // The package number is settled in a pass of its own, so cores get it even if their inputs
      // are listed before the package label.
      for (const auto& [label, file] : inputs)
        if (const auto id = label_number(label, "Package id ")) package = *id;
      for (const auto& [label, file] : inputs) {
        // Only package 0 supplies the CPU package keys; other packages contribute just their
        // cores.
        if (label == "Package id 0") {
          s.temperatures.emplace(four_cc("TC0P"), file);
          s.temperatures.emplace(four_cc("TC0F"), file);
        } else if (const auto core = label_number(label, "Core ")) {
          cores.push_back({package, *core, file});
        }
      }
    } else if (name == "k10temp" || name == "zenpower") {
      for (const auto& [label, file] : inputs) {
        if (label == "Tctl") s.temperatures.emplace(four_cc("TC0P"), file);
        // Assignment replaces a Tctl stored earlier, while the emplace below only fills a gap, so
        // TC0F is Tdie whichever label comes first and Tctl when there is no Tdie.
        if (label == "Tdie") s.temperatures[four_cc("TC0F")] = file;
        if (label == "Tctl") s.temperatures.emplace(four_cc("TC0F"), file);
      }
    } else if (name == "amdgpu" || name == "radeon" || name == "nouveau") {
      if (!inputs.empty()) s.temperatures.emplace(four_cc("TGDD"), inputs.front().second);
    }
  }
  // Keys follow the position in this order, not the core number, so gaps close up: cores 0 and 4
  // of package 0 and core 0 of package 1 become TC1C, TC2C and TC3C.
  std::stable_sort(cores.begin(), cores.end(), [](const Core& a, const Core& b) {
    return std::tie(a.package, a.core) < std::tie(b.package, b.core);
  });
  // Indexes 1 to 255 each give a different key byte; 257 would come round to TC1C again.
  for (size_t i = 0; i < cores.size() && i < 255; ++i)
    s.temperatures.emplace(core_key(static_cast<unsigned>(i + 1)), cores[i].file);

  // Top-level zones are "intel-rapl:N", their parts "intel-rapl:N:M".
  const auto add_zone = [&s](uint32_t key, const fs::path& zone) {
    // Checked before power_zones[key] creates an entry, so a key without a readable counter stays
    // absent and is answered as not found.
    const auto energy = read_number(zone / "energy_uj");
    if (!energy) return;
    // Several zones can share a key, for example one per package; measure_power adds them up.
    s.power_zones[key].push_back(
        {zone / "energy_uj", read_number(zone / "max_energy_range_uj").value_or(0), *energy});
  };
  for (const auto& zone : list(root_ / "sys/class/powercap")) {
    const std::string dir = zone.filename().string();
    const auto colons = std::count(dir.begin(), dir.end(), ':');
    if (dir.rfind("intel-rapl:", 0) != 0 || colons < 1 || colons > 2) continue;
    const std::string name = read_line(zone / "name").value_or("");
    // Other top-level zones, such as "psys", match no test here and are not counted as package
    // power.
    if (colons == 1 && name.rfind("package-", 0) == 0) add_zone(four_cc("PCPT"), zone);
    if (name == "dram") add_zone(four_cc("PCPD"), zone);
    if (colons == 2 && name == "core") add_zone(four_cc("PCPC"), zone);
    if (colons == 2 && name == "uncore") add_zone(four_cc("PCPG"), zone);
  }
  // Taken after the starting counters are read; measure_power divides by the time since this
  // point.
  s.opened = clock_.now();
  return s;
}

void LinuxSmcService::measure_power(Session& s) {
  const auto elapsed = clock_.now() - s.opened;
  // If 4 ms have passed since opening, this sleeps the other 6 ms; after 10 ms or more it does not
  // sleep.
  if (elapsed < kPowerWindow) clock_.sleep(kPowerWindow - elapsed);
  // The clock is read again because a sleep can last longer than asked, and dividing by the
  // nominal window would then overstate the power.
  const double seconds = std::chrono::duration<double>(clock_.now() - s.opened).count();
  std::map<uint32_t, float> powers;
  for (const auto& [key, zones] : s.power_zones) {
    double joules = 0;
    bool complete = true;
    for (const EnergyZone& z : zones) {
      const auto now = read_number(z.energy_file);
      // One unreadable zone drops the whole key, since a sum without it would look like a valid
      // but too low reading.
      if (!now) {
        complete = false;
        break;
      }
      // With a range of 1,000,000, going from 999,000 to 9,000 gives -990,000, corrected to 10,000
      // uJ or 0.01 J. With an unknown range of 0 the difference stays negative and counts as 0.
      double delta = *now - z.start_uj;
      if (delta < 0) delta += z.range_uj;  // the counter wrapped
      joules += std::max(delta, 0.0) / 1e6;
    }
    if (complete && seconds > 0) powers[key] = static_cast<float>(joules / seconds);
  }
  // Set even when the map is empty, so later power reads neither sleep nor measure again.
  s.powers = std::move(powers);
}

std::optional<float> LinuxSmcService::read_sensor(Session& s, uint32_t key) {
  if (const auto t = s.temperatures.find(key); t != s.temperatures.end()) {
    const auto millidegrees = read_number(t->second);
    if (!millidegrees) return std::nullopt;
    return static_cast<float>(*millidegrees / 1000.0);
  }
  if (!s.power_zones.count(key)) return std::nullopt;
  if (!s.powers) measure_power(s);
  const auto p = s.powers->find(key);
  if (p == s.powers->end()) return std::nullopt;
  return p->second;
}

io_service_t LinuxSmcService::get_matching_service(mach_port_t, MatchingDictionary matching) {
  return matching.class_name == "AppleSMC" ? kSmcService : 0;
}

kern_return_t LinuxSmcService::service_open(io_service_t service, mach_port_t, uint32_t type,
                                            io_connect_t* connection) {
  if (service != kSmcService || type != 0) return kIOReturnBadArgument;
  *connection = next_connection_++;
  // Each connection has its own files and starting counters, so closing one or measuring its power
  // leaves the others alone.
  sessions_.emplace(*connection, discover());
  return kIOReturnSuccess;
}

kern_return_t LinuxSmcService::object_release(io_object_t) { return kIOReturnSuccess; }

kern_return_t LinuxSmcService::call_struct_method(io_connect_t connection, uint32_t selector,
                                                  const void* input, size_t input_size,
                                                  void* output, size_t* output_size) {
  const auto session = sessions_.find(connection);
  if (session == sessions_.end()) return kIOReturnBadArgument;
  // The input must match the record size exactly, while the output buffer may be larger; the size
  // actually written is reported back.
  if (selector != kSmcStructSelector || input_size != sizeof(SmcKeyRecord) ||
      *output_size < sizeof(SmcKeyRecord))
    return kIOReturnBadArgument;
  SmcKeyRecord in;
  std::memcpy(&in, input, sizeof in);
  SmcKeyRecord out{};
  out.key = in.key;
  const bool backed =
      session->second.temperatures.count(in.key) || session->second.power_zones.count(in.key);
  if (in.command == kSmcCommandReadKeyInfo) {
    if (backed) {
      out.data_size = 4;
      out.data_type = four_cc("flt ");
    } else {
      // A missing key is reported inside the record while the call itself succeeds; error returns
      // are kept for malformed calls.
      out.result = kSmcResultKeyNotFound;
    }
  } else if (in.command == kSmcCommandReadValue) {
    const auto value = backed ? read_sensor(session->second, in.key) : std::nullopt;
    if (value)
      std::memcpy(out.bytes, &*value, sizeof *value);
    else
      out.result = kSmcResultKeyNotFound;  // the sensor went away
  } else {
    // Returns before output or output_size is touched.
    return kIOReturnBadArgument;
  }
  std::memcpy(output, &out, sizeof out);
  *output_size = sizeof out;
  return kIOReturnSuccess;
}

kern_return_t LinuxSmcService::service_close(io_connect_t connection) {
  return sessions_.erase(connection) ? kIOReturnSuccess : kIOReturnBadArgument;
}

}  // namespace sampler::platform
