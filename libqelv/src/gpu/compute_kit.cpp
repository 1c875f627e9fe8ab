#include "gpu/compute_kit.h"

#include <vector>

namespace qelv::gpu {
namespace {

vk::raii::DescriptorSetLayout make_set_layout(const vk::raii::Device& device, uint32_t buffers) {
  std::vector<vk::DescriptorSetLayoutBinding> bindings;
  for (uint32_t i = 0; i < buffers; ++i)
    bindings.emplace_back(i, vk::DescriptorType::eStorageBuffer, 1,
                          vk::ShaderStageFlagBits::eCompute);
  return vk::raii::DescriptorSetLayout(device, vk::DescriptorSetLayoutCreateInfo({}, bindings));
}

vk::raii::PipelineLayout make_layout(const vk::raii::Device& device,
                                     const vk::raii::DescriptorSetLayout& set_layout,
                                     uint32_t push_bytes) {
  const vk::DescriptorSetLayout sets[] = {*set_layout};
  const vk::PushConstantRange push(vk::ShaderStageFlagBits::eCompute, 0, push_bytes);
  vk::PipelineLayoutCreateInfo info({}, sets);
  if (push_bytes > 0) info.setPushConstantRanges(push);
  return vk::raii::PipelineLayout(device, info);
}

vk::raii::Pipeline make_pipeline(const vk::raii::Device& device, std::span<const uint32_t> code,
                                 const vk::raii::PipelineLayout& layout,
                                 std::optional<uint32_t> workgroup_width) {
  const vk::raii::ShaderModule module(
      device, vk::ShaderModuleCreateInfo({}, code.size_bytes(), code.data()));
  const vk::SpecializationMapEntry entry(1, 0, sizeof(uint32_t));
  const uint32_t width = workgroup_width.value_or(0);
  const vk::SpecializationInfo specialization(1, &entry, sizeof width, &width);
  const vk::PipelineShaderStageCreateInfo stage({}, vk::ShaderStageFlagBits::eCompute, *module,
                                                "main",
                                                workgroup_width ? &specialization : nullptr);
  return vk::raii::Pipeline(device, nullptr, vk::ComputePipelineCreateInfo({}, stage, *layout));
}

}  // namespace

ComputePipeline::ComputePipeline(const vk::raii::Device& device, std::span<const uint32_t> code,
                                 const PipelineShape& shape)
    : set_layout_(make_set_layout(device, shape.storage_buffers)),
      layout_(make_layout(device, set_layout_, shape.push_constant_bytes)),
      pipeline_(make_pipeline(device, code, layout_, shape.workgroup_width)) {}

vk::raii::DescriptorPool make_descriptor_pool(const vk::raii::Device& device, uint32_t max_sets,
                                              uint32_t max_buffers) {
  const vk::DescriptorPoolSize size(vk::DescriptorType::eStorageBuffer, max_buffers);
  return vk::raii::DescriptorPool(
      device, vk::DescriptorPoolCreateInfo(vk::DescriptorPoolCreateFlagBits::eFreeDescriptorSet,
                                           max_sets, size));
}

vk::raii::DescriptorSet make_descriptor_set(const vk::raii::Device& device,
                                            const vk::raii::DescriptorPool& pool,
                                            const ComputePipeline& pipeline,
                                            std::span<const BufferRange> ranges) {
  const vk::DescriptorSetLayout layouts[] = {*pipeline.set_layout()};
  vk::raii::DescriptorSets sets(device, vk::DescriptorSetAllocateInfo(*pool, layouts));
  vk::raii::DescriptorSet set = std::move(sets.front());
  std::vector<vk::DescriptorBufferInfo> infos;
  for (const BufferRange& r : ranges) infos.emplace_back(r.buffer, r.offset, r.size);
  std::vector<vk::WriteDescriptorSet> writes;
  for (uint32_t i = 0; i < infos.size(); ++i)
    writes.emplace_back(*set, i, 0, vk::DescriptorType::eStorageBuffer, nullptr, infos[i]);
  device.updateDescriptorSets(writes, nullptr);
  return set;
}

vk::raii::CommandPool make_command_pool(const GpuDevice& gpu) {
  return vk::raii::CommandPool(
      gpu.device, vk::CommandPoolCreateInfo(vk::CommandPoolCreateFlagBits::eTransient, gpu.family));
}

void submit_and_wait(const GpuDevice& gpu, const vk::raii::CommandPool& pool,
                     const std::function<void(const vk::raii::CommandBuffer&)>& record) {
  vk::raii::CommandBuffers buffers(
      gpu.device, vk::CommandBufferAllocateInfo(*pool, vk::CommandBufferLevel::ePrimary, 1));
  const vk::raii::CommandBuffer& commands = buffers.front();
  commands.begin(vk::CommandBufferBeginInfo(vk::CommandBufferUsageFlagBits::eOneTimeSubmit));
  record(commands);
  commands.end();
  const vk::raii::Fence fence(gpu.device, vk::FenceCreateInfo());
  const vk::CommandBuffer handles[] = {*commands};
  gpu.queue.submit(vk::SubmitInfo({}, {}, handles), *fence);
  if (gpu.device.waitForFences(*fence, VK_TRUE, UINT64_MAX) != vk::Result::eSuccess)
    throw vk::SystemError(vk::make_error_code(vk::Result::eTimeout), "fence wait");
}

void shader_writes_barrier(const vk::raii::CommandBuffer& commands) {
  const vk::MemoryBarrier barrier(vk::AccessFlagBits::eShaderWrite,
                                  vk::AccessFlagBits::eShaderRead |
                                      vk::AccessFlagBits::eShaderWrite |
                                      vk::AccessFlagBits::eHostRead);
  commands.pipelineBarrier(
      vk::PipelineStageFlagBits::eComputeShader,
      vk::PipelineStageFlagBits::eComputeShader | vk::PipelineStageFlagBits::eHost, {}, barrier,
      nullptr, nullptr);
}

}  // namespace qelv::gpu
