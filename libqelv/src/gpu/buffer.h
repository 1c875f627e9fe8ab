// A buffer with memory of its own, bound in one of the two placements.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "gpu/device_setup.h"
#include "gpu/memory_placement.h"
#include "gpu/vulkan.h"

namespace qelv::gpu {

class Buffer {
 public:
  // Throws vk::SystemError when Vulkan fails, std::runtime_error when no memory type of the
  // placement has room.
  Buffer(const GpuDevice& gpu, vk::DeviceSize size, vk::BufferUsageFlags usage,
         Placement placement);

  vk::Buffer handle() const { return *buffer_; }
  vk::DeviceSize size() const { return size_; }

  // Host access to host-visible memory. write_words makes the words visible to the device
  // and read_word sees what the device wrote, also where the memory is not coherent.
  // Both throw vk::SystemError when the memory cannot be mapped.
  void write_words(std::span<const uint32_t> words, vk::DeviceSize offset = 0);
  uint32_t read_word(vk::DeviceSize offset = 0) { return read_words(offset, 1).front(); }
  std::vector<uint32_t> read_words(vk::DeviceSize offset, std::size_t count);

 private:
  const vk::raii::Device& device_;
  vk::DeviceSize size_;
  vk::MemoryPropertyFlags flags_;
  vk::raii::Buffer buffer_;
  vk::raii::DeviceMemory memory_{nullptr};
};

}  // namespace qelv::gpu
