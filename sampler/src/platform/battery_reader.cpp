/*
 * Turns the text files of power supply folders into battery records in volts, joules, watts and
 * seconds. The manager picks and sorts the folders, then reads each one separately, so one
 * unreadable battery becomes an error entry and does not hide the others. Values a driver leaves
 * out are derived from those it gives.
 */
#include "platform/battery_reader.h"

#include <algorithm>
#include <cmath>
#include <fstream>

namespace sampler::platform {
namespace {

std::optional<std::string> read_word(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string line;
  // A missing or empty file gives nothing, while a blank first line gives an empty string.
  if (!std::getline(in, line)) return std::nullopt;
  while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
  return line;
}

// sysfs numbers are integers in micro-units; some drivers report signed currents.
std::optional<double> read_number(const std::filesystem::path& file) {
  std::ifstream in(file);
  long long v;
  if (!(in >> v)) return std::nullopt;
  return static_cast<double>(v);
}

BatteryState state_of(const std::string& status) {
  if (status == "Charging") return BatteryState::Charging;
  if (status == "Discharging") return BatteryState::Discharging;
  if (status == "Full") return BatteryState::Full;
  return BatteryState::Unknown;  // "Not charging", "Unknown"
}

}  // namespace

BatteryEntry read_battery_folder(const std::filesystem::path& dir) {
  const auto status = read_word(dir / "status");
  const auto microvolts = read_number(dir / "voltage_now");
  // Voltage is required because charge and current figures can only be converted with it.
  if (!status || !microvolts) return BatteryError{dir.string() + ": no status or voltage"};

  Battery b;
  b.state = state_of(*status);
  const double volts = *microvolts / 1e6;
  b.voltage = static_cast<float>(volts);

  // Energy in µWh, or charge in µAh taken at the present voltage.
  const auto joules = [&](const char* energy_name, const char* charge_name) -> double {
    // 24000000 µWh * 3600 / 1e6 = 86400 J. For charge, 1000000 µAh at 11 V gives 39600 J.
    if (const auto uwh = read_number(dir / energy_name)) return *uwh * 3600.0 / 1e6;
    if (const auto uah = read_number(dir / charge_name)) return *uah * volts * 3600.0 / 1e6;
    return 0.0;
  };
  const double energy = joules("energy_now", "charge_now");
  const double full = joules("energy_full", "charge_full");
  b.energy = static_cast<float>(energy);
  b.energy_full = static_cast<float>(full);
  b.energy_full_design = static_cast<float>(joules("energy_full_design", "charge_full_design"));

  // Drivers may sign the flow, so only its size is kept: -500000 µA at 11 V gives 5.5 W.
  double watts = 0.0;
  if (const auto uw = read_number(dir / "power_now"))
    watts = std::fabs(*uw) / 1e6;
  else if (const auto ua = read_number(dir / "current_now"))
    watts = std::fabs(*ua) / 1e6 * volts;
  b.energy_rate = static_cast<float>(watts);

  // The driver's own percentage wins. Otherwise the ratio is used, and a full energy of 0 leaves
  // the charge at 0 instead of dividing by it.
  if (const auto percent = read_number(dir / "capacity"))
    b.state_of_charge = static_cast<float>(*percent / 100.0);
  else if (full > 0)
    b.state_of_charge = static_cast<float>(energy / full);

  // The cap comes before the cast because converting a double beyond the uint32_t range is
  // undefined.
  if (const auto cycles = read_number(dir / "cycle_count"); cycles && *cycles >= 0)
    b.cycle_count = static_cast<uint32_t>(std::min(*cycles, 4294967295.0));

  // Joules divided by watts are seconds: 86400 J at 6 W last 14400 s. Without a draw, or when not
  // discharging, the field stays empty.
  if (const auto seconds = read_number(dir / "time_to_empty_now"))
    b.time_to_empty = static_cast<float>(*seconds);
  else if (b.state == BatteryState::Discharging && watts > 0)
    b.time_to_empty = static_cast<float>(energy / watts);
  return b;
}

std::vector<BatteryEntry> BatteryManager::batteries() const {
  namespace fs = std::filesystem;
  std::vector<fs::path> supplies;
  std::error_code ec;
  // With `ec` given, a folder that cannot be opened yields an empty range instead of an exception.
  for (const auto& entry : fs::directory_iterator(root_ / "sys/class/power_supply", ec))
    supplies.push_back(entry.path());
  // Directory order is unspecified. The sort compares text, so BAT10 comes before BAT2.
  std::sort(supplies.begin(), supplies.end());

  std::vector<BatteryEntry> out;
  for (const auto& dir : supplies) {
    // A missing type excludes the supply, but a missing scope or present file does not.
    if (read_word(dir / "type") != "Battery") continue;
    if (const auto scope = read_word(dir / "scope"); scope && *scope != "System") continue;
    if (const auto present = read_word(dir / "present"); present == "0") continue;
    out.push_back(read_battery_folder(dir));
  }
  return out;
}

}  // namespace sampler::platform
