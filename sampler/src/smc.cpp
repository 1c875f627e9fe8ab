/*
 * Reads SMC keys over one user-client connection and turns them into float readings. A reading
 * passes from the public methods through read_value to _smc_read_key, which makes two
 * struct-method calls through call(); the raw bytes then go to convert on the way back. Low-level
 * errors travel up the same path and become caller-facing ones at the public methods. The
 * connection belongs to Smc, and the iterator from cpu_core_temps only borrows it, so the Smc must
 * outlive the iterator and stay where it is.
 */
#include "smc.h"

#include <cstring>

#include "smc_key_record.h"

namespace sampler {
namespace {

using platform::kern_return_t;

// One struct-method call; nullopt when it succeeded and the key is known.
std::optional<InternalError> call(const SMCConnection& connection, const SmcKeyRecord& input,
                                  SmcKeyRecord& output) {
  size_t output_size = sizeof output;
  std::memset(&output, 0, sizeof output);
  const kern_return_t rc = connection.service().call_struct_method(
      connection.handle(), kSmcStructSelector, &input, sizeof input, &output, &output_size);
  // The return code is examined before the result byte, which is used as a status only once the
  // call itself has succeeded.
  if (rc == platform::kIOReturnNotPrivileged) return internal_error::NotPrivileged{};
  if (rc != platform::kIOReturnSuccess) return internal_error::CallFailed{rc, output.result};
  // Other non-zero result bytes are not examined: only "unknown key" has a meaning here.
  if (output.result == kSmcResultKeyNotFound) return internal_error::KeyNotFound{};
  return std::nullopt;
}

// Pairs keys[i] with fields[i], so both lists must keep the same order; the shared N makes lists
// of different length fail to compile. The first error discards the readings already taken.
template <class Readings, size_t N>
Result<Readings, Error> read_all(const SMCConnection& connection, const uint32_t (&keys)[N],
                                 float Readings::*const (&fields)[N]) {
  Readings readings{};
  for (size_t i = 0; i < N; ++i) {
    auto r = read_value(connection, keys[i]);
    if (!r.ok()) return to_error(r.error());
    readings.*fields[i] = r.value();
  }
  return readings;
}

}  // namespace

Result<DataValue, InternalError> _smc_read_key(const SMCConnection& connection, uint32_t key) {
  SmcKeyRecord input{};
  SmcKeyRecord info{};
  input.key = key;
  input.command = kSmcCommandReadKeyInfo;
  if (auto e = call(connection, input, info)) return *e;
  // Checked before the size is sent back in the second call, and before read_value uses it as the
  // length of its span over the bytes.
  if (info.data_size > kSmcMaxDataSize)
    return InternalError{internal_error::DataTooLarge{info.data_type}};

  input.data_size = info.data_size;
  input.command = kSmcCommandReadValue;
  SmcKeyRecord value{};
  if (auto e = call(connection, input, value)) return *e;

  DataValue out;
  out.key = key;
  out.data_size = info.data_size;
  out.data_type = info.data_type;
  // Copies the whole buffer whatever the key's size; data_size tells how many of the bytes count.
  std::memcpy(out.bytes.data(), value.bytes, sizeof value.bytes);
  return out;
}

// Accepts only types that convert to SmcFloat. A key holding, say, a "ui16" integer gives
// DataError even though its bytes were read and converted without trouble.
Result<float, InternalError> read_value(const SMCConnection& connection, uint32_t key) {
  auto raw = _smc_read_key(connection, key);
  if (!raw.ok()) {
    const InternalError& e = raw.error();
    if (std::holds_alternative<internal_error::KeyNotFound>(e)) return 0.0f;
    // The low-level error carries just the type, so the key is added here. to_error has no mapping
    // of its own for DataTooLarge.
    if (const auto* large = std::get_if<internal_error::DataTooLarge>(&e))
      return InternalError{internal_error::DataError{key, large->data_type}};
    return e;
  }
  const DataValue& v = raw.value();
  const ConvertResult converted =
      convert(std::span<const uint8_t>(v.bytes.data(), v.data_size), v.data_type);
  if (const auto* value = std::get_if<SmcValue>(&converted))
    if (const auto* f = std::get_if<SmcFloat>(value)) return f->value;
  return InternalError{internal_error::DataError{key, v.data_type}};
}

uint8_t core_count(std::optional<int32_t> physical, long online) {
  // A present physical count wins even when it is 0 or negative, and then yields 1 and not the
  // online count.
  const long n = physical ? *physical : online;
  if (n < 2) return 1;
  if (n >= 255) return 255;
  return static_cast<uint8_t>(n);
}

std::variant<CpuIter::End, float, Error> CpuIter::next() {
  if (position_ >= count_) return End{};
  // Cannot wrap: position_ is below count_, which is at most 255. The first call gives n = 1,
  // hence TC1C.
  const auto n = static_cast<uint8_t>(position_ + 1);
  auto r = read_value(*connection_, key_type::CpuCoreTemperature(n));
  if (!r.ok()) return to_error(r.error());
  // Advances only after a successful read, so a caller that ignores an error and loops on would
  // ask for the same core again.
  position_ = n;
  return r.value();
}

Result<Smc, Error> Smc::connect(platform::SmcService& service) {
  const platform::io_service_t smc = service.get_matching_service(
      platform::kIOMainPortDefault, platform::service_matching("AppleSMC"));
  if (smc == 0) return Error{error::SmcNotAvailable{}};
  platform::io_connect_t handle = 0;
  const kern_return_t rc = service.service_open(smc, platform::task_self(), 0, &handle);
  // Released before the result is checked, so the matched service object is given up whether or
  // not the open succeeded.
  service.object_release(smc);
  if (rc != platform::kIOReturnSuccess) return Error{error::SmcNotAvailable{}};
  // Ownership of the handle starts here. The moves into the result clear the source's service
  // pointer, so the handle is closed once.
  return Smc(SMCConnection(service, handle));
}

Result<CpuPowerReadings, Error> Smc::cpu_power() const {
  static constexpr uint32_t keys[] = {key_type::CpuCorePower, key_type::CpuDramPower,
                                      key_type::CpuGfxPower, key_type::CpuRailPower,
                                      key_type::CpuTotalPower};
  static constexpr float CpuPowerReadings::*fields[] = {
      &CpuPowerReadings::core, &CpuPowerReadings::dram, &CpuPowerReadings::gfx,
      &CpuPowerReadings::rail, &CpuPowerReadings::total};
  return read_all(connection_, keys, fields);
}

Result<float, Error> Smc::gpu_power() const {
  auto r = read_value(connection_, key_type::GpuRailPower);
  if (!r.ok()) return to_error(r.error());
  return r.value();
}

Result<CpuTemperatureReadings, Error> Smc::cpu_temperature() const {
  static constexpr uint32_t keys[] = {key_type::CpuProximityTemperature,
                                      key_type::CpuDieTemperature, key_type::CpuGfxTemperature,
                                      key_type::CpuSystemAgentTemperature};
  static constexpr float CpuTemperatureReadings::*fields[] = {
      &CpuTemperatureReadings::proximity, &CpuTemperatureReadings::die,
      &CpuTemperatureReadings::graphics, &CpuTemperatureReadings::system_agent};
  return read_all(connection_, keys, fields);
}

Result<GpuTemperatureReadings, Error> Smc::gpu_temperature() const {
  static constexpr uint32_t keys[] = {key_type::GpuProximityTemperature,
                                      key_type::GpuDieTemperature};
  static constexpr float GpuTemperatureReadings::*fields[] = {&GpuTemperatureReadings::proximity,
                                                              &GpuTemperatureReadings::die};
  // Proximity is read first, and an error there also loses the die reading; an unknown proximity
  // key is merely 0.
  return read_all(connection_, keys, fields);
}

CpuIter Smc::cpu_core_temps(const platform::ProcessorCounts& counts) const {
  return CpuIter(connection_, core_count(counts.physical_cpu(), counts.online_processors()));
}

}  // namespace sampler
