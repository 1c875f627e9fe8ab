// The pieces every GPU test builds on: a compute pipeline whose layout follows its
// shader (storage buffers at bindings 0..n-1, optional push constants), descriptor sets
// over buffer ranges, and one-time command buffers that are submitted and waited for.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "gpu/device_setup.h"
#include "gpu/vulkan.h"

namespace qelv::gpu {

struct PipelineShape {
  uint32_t storage_buffers = 1;
  uint32_t push_constant_bytes = 0;
  std::optional<uint32_t> workgroup_width;  // specialization constant 1, when the shader has it
};

class ComputePipeline {
 public:
  ComputePipeline(const vk::raii::Device& device, std::span<const uint32_t> code,
                  const PipelineShape& shape);

  const vk::raii::DescriptorSetLayout& set_layout() const { return set_layout_; }
  const vk::raii::PipelineLayout& layout() const { return layout_; }
  const vk::raii::Pipeline& pipeline() const { return pipeline_; }

 private:
  vk::raii::DescriptorSetLayout set_layout_;
  vk::raii::PipelineLayout layout_;
  vk::raii::Pipeline pipeline_;
};

// A pool of storage-buffer descriptor sets that can be freed one by one.
vk::raii::DescriptorPool make_descriptor_pool(const vk::raii::Device& device, uint32_t max_sets,
                                              uint32_t max_buffers);

struct BufferRange {
  vk::Buffer buffer;
  vk::DeviceSize offset;
  vk::DeviceSize size;
};
// A set of `pipeline`'s layout with `ranges[i]` at binding i.
vk::raii::DescriptorSet make_descriptor_set(const vk::raii::Device& device,
                                            const vk::raii::DescriptorPool& pool,
                                            const ComputePipeline& pipeline,
                                            std::span<const BufferRange> ranges);

vk::raii::CommandPool make_command_pool(const GpuDevice& gpu);

// Records one one-time-submit primary command buffer, submits it on the device's queue with
// a fence and waits for the fence without a time-out. Throws vk::SystemError on failure.
void submit_and_wait(const GpuDevice& gpu, const vk::raii::CommandPool& pool,
                     const std::function<void(const vk::raii::CommandBuffer&)>& record);

// Makes shader writes so far available to later shader reads and writes and to the host.
void shader_writes_barrier(const vk::raii::CommandBuffer& commands);

}  // namespace qelv::gpu
