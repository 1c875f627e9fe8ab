/*
 * Times repeated fills of one buffer and converts the bytes written into a rate. Device, command
 * pool and buffer are made before the clock starts, so their cost is not counted, while recording
 * and submitting each pass is. The buffer and pool are declared after the setup that owns the
 * device and are therefore destroyed before it.
 */
#include "gpu/fill_bandwidth.h"

#include <chrono>

#include "gpu/buffer.h"
#include "gpu/compute_kit.h"

namespace qelv::gpu {

// For example, 50 passes over 512 MiB in 2 seconds give 25600 MiB / 2 = 12800.
int32_t mib_per_second(uint64_t bytes, double seconds) {
  return saturate_to_i32(static_cast<double>(bytes) / seconds / 1024.0 / 1024.0);
}

GpuOutcome fill_test(uint32_t device_key, Placement placement, int passes) {
  const DeviceSetup setup = setup_device(device_key);
  if (!setup.device) return kNoDevice;
  const GpuDevice& gpu = *setup.device;
  const vk::raii::CommandPool commands = make_command_pool(gpu);
  const Buffer buffer(
      gpu, kFillBufferBytes,
      vk::BufferUsageFlagBits::eTransferDst | vk::BufferUsageFlagBits::eStorageBuffer, placement);

  const auto start = std::chrono::steady_clock::now();
  for (int pass = 0; pass < passes; ++pass) {
    submit_and_wait(gpu, commands, [&](const vk::raii::CommandBuffer& cmd) {
      cmd.fillBuffer(buffer.handle(), 0, buffer.size(), 0xFFFFFFFF);
      // The next pass fills the same bytes.
      const vk::MemoryBarrier barrier(vk::AccessFlagBits::eTransferWrite,
                                      vk::AccessFlagBits::eTransferWrite);
      cmd.pipelineBarrier(vk::PipelineStageFlagBits::eTransfer,
                          vk::PipelineStageFlagBits::eTransfer, {}, barrier, nullptr, nullptr);
    });
  }
  const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
  // The product needs 64 bits: 50 passes already make 26,843,545,600 bytes.
  return {gpu.key(), mib_per_second(uint64_t{kFillBufferBytes} * passes, seconds.count())};
}

GpuOutcome test2(uint32_t device_key) { return fill_test(device_key, Placement::kHostVisible, 50); }
GpuOutcome test3(uint32_t device_key) { return fill_test(device_key, Placement::kDeviceOnly, 150); }

}  // namespace qelv::gpu
