#include "gpu/buffer.h"

#include <cstring>
#include <stdexcept>

namespace qelv::gpu {
namespace {

bool is_out_of_memory(const vk::SystemError& e) {
  const auto result = static_cast<vk::Result>(e.code().value());
  return result == vk::Result::eErrorOutOfDeviceMemory ||
         result == vk::Result::eErrorOutOfHostMemory;
}

}  // namespace

Buffer::Buffer(const GpuDevice& gpu, vk::DeviceSize size, vk::BufferUsageFlags usage,
               Placement placement)
    : device_(gpu.device),
      size_(size),
      buffer_(gpu.device, vk::BufferCreateInfo({}, size, usage, vk::SharingMode::eExclusive)) {
  const vk::MemoryRequirements needs = buffer_.getMemoryRequirements();
  const auto type =
      allocate_in_placement(gpu.memory, needs.memoryTypeBits, placement, [&](uint32_t t) {
        try {
          memory_ = vk::raii::DeviceMemory(gpu.device, vk::MemoryAllocateInfo(needs.size, t));
          return AllocationOutcome::kAllocated;
        } catch (const vk::SystemError& e) {
          if (is_out_of_memory(e)) return AllocationOutcome::kOutOfMemory;
          throw;
        }
      });
  if (!type) throw std::runtime_error("no memory type of the placement has room for the buffer");
  flags_ = gpu.memory.memoryTypes[*type].propertyFlags;
  buffer_.bindMemory(*memory_, 0);
}

void Buffer::write_words(std::span<const uint32_t> words, vk::DeviceSize offset) {
  auto* mapped = static_cast<unsigned char*>(memory_.mapMemory(0, VK_WHOLE_SIZE));
  std::memcpy(mapped + offset, words.data(), words.size_bytes());
  if (!(flags_ & vk::MemoryPropertyFlagBits::eHostCoherent))
    device_.flushMappedMemoryRanges(vk::MappedMemoryRange(*memory_, 0, VK_WHOLE_SIZE));
  memory_.unmapMemory();
}

std::vector<uint32_t> Buffer::read_words(vk::DeviceSize offset, std::size_t count) {
  const auto* mapped = static_cast<const unsigned char*>(memory_.mapMemory(0, VK_WHOLE_SIZE));
  if (!(flags_ & vk::MemoryPropertyFlagBits::eHostCoherent))
    device_.invalidateMappedMemoryRanges(vk::MappedMemoryRange(*memory_, 0, VK_WHOLE_SIZE));
  std::vector<uint32_t> words(count);
  std::memcpy(words.data(), mapped + offset, count * sizeof(uint32_t));
  memory_.unmapMemory();
  return words;
}

}  // namespace qelv::gpu
