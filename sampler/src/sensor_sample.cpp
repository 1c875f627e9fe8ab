/*
 * Fills one SensorSample step by step, or stops early with another outcome. Without an SMC
 * connection no other step runs; a core temperature error or a failed accelerator command is
 * fatal, while failures of the remaining SMC readings leave zeros that a fallback may replace. Two
 * values cross between steps: the graphics power read with the CPU power stands in for a zero GPU
 * power, and the battery current is kept for the rate.
 */
#include "sensor_sample.h"

#include <cstring>
#include <ctime>

#include "battery.h"
#include "gpu_usage.h"
#include "platform/cpu_reader.h"
#include "saturating.h"
#include "smc.h"

namespace sampler {

SampleOutcome sample_sensors(const Environment& env) {
  auto connected = Smc::connect(*env.smc);
  if (!connected.ok()) return NoSmc{};
  const Smc& smc = connected.value();
  SensorSample s;

  float gfx_power = 0.0f;
  if (auto power = smc.cpu_power(); power.ok()) {
    s.CpuPower = to_i32_saturating(power.value().total);
    gfx_power = power.value().gfx;
  }

  double sum = 0.0;
  long count = 0;
  CpuIter cores = smc.cpu_core_temps(platform::ProcessorCounts{env.root});
  for (;;) {
    auto next = cores.next();
    if (std::holds_alternative<CpuIter::End>(next)) break;
    if (const auto* e = std::get_if<Error>(&next))
      return FatalFailure{"reading a CPU core temperature failed: " + to_text(*e)};
    // An unknown key arrives as 0.0 and still counts: 40, 42, 0 and 46 average 32.
    sum += static_cast<double>(std::get<float>(next));
    ++count;
  }
  s.CpuTemp = count > 0 ? to_i32_saturating(sum / static_cast<double>(count)) : 0;

  platform::CpuReader cpu(env.root);
  const timespec interval{0, 20'000'000};
  nanosleep(&interval, nullptr);
  cpu.refresh();
  s.CpuUsage = to_i32_saturating(cpu.global_usage());
  if (!cpu.cpus().empty())
    s.CpuFreq = static_cast<int32_t>(static_cast<uint32_t>(cpu.cpus().front().frequency_mhz));
  s.CpuFreqMax = s.CpuFreq;

  float gpu_temp = 0.0f;
  if (auto t = smc.gpu_temperature(); t.ok()) gpu_temp = t.value().die;
  if (gpu_temp == 0.0f) {
    if (auto t = smc.cpu_temperature(); t.ok()) gpu_temp = t.value().graphics;
  }
  s.GpuTemp = to_i32_saturating(gpu_temp);

  float gpu_power = 0.0f;
  if (auto p = smc.gpu_power(); p.ok()) gpu_power = p.value();
  if (gpu_power == 0.0f && gfx_power > 0.0f) gpu_power = gfx_power;
  s.GpuPower = to_i32_saturating(gpu_power);

  const int32_t battery_current = read_battery(platform::BatteryManager(env.root).batteries(), s);
  if (s.BatteryFullCapacity == 0 || s.BatteryCurrentCapacity == 0)
    battery_capacity_fallback(env.tools, s);

  auto usage = read_gpu_usage(env.tools);
  if (!usage.ok())
    return FatalFailure{"the GPU accelerator statistics command failed to " + usage.error().step +
                        ": " + std::strerror(usage.error().error_number)};
  s.GpuUsage = usage.value();

  // The product is formed in 64 bits because two int32_t factors can overflow 32: -833 * 12000 /
  // 1000 gives -9996.
  const int64_t milliwatts = int64_t{battery_current} * int64_t{s.BatteryVoltage} / 1000;
  s.BatteryRate = static_cast<int32_t>(static_cast<uint32_t>(milliwatts));
  return s;
}

}  // namespace sampler
