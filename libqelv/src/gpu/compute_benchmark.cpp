#include "gpu/compute_benchmark.h"

#include <algorithm>
#include <chrono>
#include <numeric>
#include <vector>

#include "gpu/buffer.h"
#include "gpu/compute_kit.h"
#include "gpu/shaders/compute_fma.h"

namespace qelv::gpu {

ComputeGrid compute_grid(uint32_t max_invocations, uint32_t max_groups_x) {
  const uint32_t local = std::min(max_invocations, 256u);
  return {local, std::min(max_groups_x, local * 4096u)};
}

int32_t gflops(int32_t count, const ComputeGrid& grid, double seconds) {
  const auto invocations = static_cast<int32_t>(grid.groups * grid.local);
  return saturate_to_i32(static_cast<double>(count) * invocations * 4096.0 / 1e9 / seconds);
}

GpuOutcome test1(int32_t count, uint32_t device_key) {
  return run_compute_benchmark(count, device_key, compute_fma);
}

GpuOutcome run_compute_benchmark(int32_t count, uint32_t device_key,
                                 std::span<const uint32_t> shader) {
  const DeviceSetup setup = setup_device(device_key);
  if (!setup.device) return kNoDevice;
  const GpuDevice& gpu = *setup.device;
  const vk::PhysicalDeviceLimits& limits = gpu.properties.limits;
  const ComputeGrid grid =
      compute_grid(limits.maxComputeWorkGroupInvocations, limits.maxComputeWorkGroupCount[0]);

  const vk::raii::DescriptorPool descriptors = make_descriptor_pool(gpu.device, 1, 1);
  const vk::raii::CommandPool commands = make_command_pool(gpu);
  const ComputePipeline pipeline(gpu.device, shader, PipelineShape{1, 0, grid.local});
  Buffer result(gpu, vk::DeviceSize{grid.groups} * sizeof(uint32_t),
                vk::BufferUsageFlagBits::eStorageBuffer, Placement::kHostVisible);
  std::vector<uint32_t> initial(grid.groups);
  std::iota(initial.begin(), initial.end(), 0u);
  result.write_words(initial);
  const BufferRange range{result.handle(), 0, result.size()};
  const vk::raii::DescriptorSet set =
      make_descriptor_set(gpu.device, descriptors, pipeline, {&range, 1});

  const auto start = std::chrono::steady_clock::now();
  for (int32_t i = 0; i < count; ++i) {
    submit_and_wait(gpu, commands, [&](const vk::raii::CommandBuffer& cmd) {
      cmd.bindPipeline(vk::PipelineBindPoint::eCompute, *pipeline.pipeline());
      cmd.bindDescriptorSets(vk::PipelineBindPoint::eCompute, *pipeline.layout(), 0, *set, nullptr);
      cmd.dispatch(grid.groups, 1, 1);
      // The next dispatch writes the same elements.
      shader_writes_barrier(cmd);
    });
  }
  const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
  // A negative count would give a meaningless negative figure that could even read as -1.
  return {gpu.key(), count <= 0 ? 0 : gflops(count, grid, seconds.count())};
}

}  // namespace qelv::gpu
