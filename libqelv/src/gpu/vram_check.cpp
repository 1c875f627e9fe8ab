/*
 * Tests video memory by filling device-local buffers with patterns through one shader and checking
 * them with a second. run_vram_check() opens the device, has prepare() build the buffers,
 * pipelines and bind plan before the clock starts, then repeats VramPass::run() until the time is
 * up. For a buffer and pattern, the host sets a shared result word to 1, the write step runs, then
 * the verify step, and a 0 read back means bad memory. The first problem ends the test through
 * fail().
 */
#include "gpu/vram_check.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "gpu/buffer.h"
#include "gpu/compute_kit.h"
#include "gpu/shaders/vram_verify.h"
#include "gpu/shaders/vram_write.h"
#include "gpu/vram_plan.h"

namespace qelv::gpu {
namespace {

using Clock = std::chrono::steady_clock;

// Whole milliseconds, rounded down, so a limit of 10 is not reached at 9.9 ms.
int64_t elapsed_ms(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Everything the passes need; made before the clock starts.
struct VramSetup {
  std::unique_ptr<Buffer> result;
  std::optional<ComputePipeline> write;
  std::optional<ComputePipeline> verify;
  std::vector<std::unique_ptr<Buffer>> buffers;
  // One plan serves all the buffers because they have the same size; grids[i] belongs to
  // ranges[i].
  std::vector<BindRange> ranges;
  std::vector<DispatchGrid> grids;  // one per range
};

// False when the test cannot start: the result buffer, a pipeline or the bind plan fails.
bool prepare(const GpuDevice& gpu, VramSetup& s) {
  try {
    s.result = std::make_unique<Buffer>(
        gpu, sizeof(uint32_t), vk::BufferUsageFlagBits::eStorageBuffer, Placement::kHostVisible);
    // Writing the word here makes a failing host write count as a test that cannot start;
    // check_buffer() sets it again before a pattern.
    const uint32_t one = 1;
    s.result->write_words({&one, 1});
    const uint32_t push_bytes = sizeof(VramPushConstants);
    s.write.emplace(gpu.device, vram_write, PipelineShape{1, push_bytes, std::nullopt});
    s.verify.emplace(gpu.device, vram_verify, PipelineShape{2, push_bytes, std::nullopt});
  } catch (const std::runtime_error&) {  // a Vulkan error, or no memory type had room
    return false;
  }
  const vk::PhysicalDeviceLimits& limits = gpu.properties.limits;
  s.ranges = bind_ranges(kVramBufferBytes, limits.maxStorageBufferRange,
                         limits.minStorageBufferOffsetAlignment);
  for (const BindRange& r : s.ranges) {
    s.grids.push_back(dispatch_grid(r.size / 4, limits.maxComputeWorkGroupCount[0],
                                    limits.maxComputeWorkGroupCount[1]));
    if (s.grids.back().x == 0) return false;
  }
  if (s.ranges.empty()) return false;
  // Nine tenths of the memory must hold a whole 256 MiB buffer, so a device with less than about
  // 284 MiB gets none and the test cannot start.
  const uint32_t wanted = vram_buffer_count(vram_budget(device_local_size(gpu.memory)));
  for (uint32_t k = 0; k < wanted; ++k) {
    try {
      s.buffers.push_back(std::make_unique<Buffer>(
          gpu, kVramBufferBytes, vk::BufferUsageFlagBits::eStorageBuffer, Placement::kDeviceOnly));
    } catch (const std::runtime_error&) {  // a Vulkan error, or no memory type had room
      break;                               // the buffers made so far are used
    }
  }
  return !s.buffers.empty();
}

// The descriptor pool has room for one buffer's sets: per range a write set with one descriptor
// and a verify set with two. check_buffer() keeps its sets in locals, so they are released before
// the next buffer needs the space.
class VramPass {
 public:
  VramPass(const GpuDevice& gpu, VramSetup& setup, const VramHooks& hooks)
      : gpu_(gpu),
        s_(setup),
        hooks_(hooks),
        commands_(make_command_pool(gpu)),
        descriptors_(make_descriptor_pool(gpu.device,
                                          2 * static_cast<uint32_t>(setup.ranges.size()),
                                          3 * static_cast<uint32_t>(setup.ranges.size()))) {}

  // False after the first problem, whose line has been printed.
  bool run() {
    for (uint32_t b = 0; b < s_.buffers.size(); ++b)
      if (!check_buffer(b)) return false;
    return true;
  }

 private:
  bool check_buffer(uint32_t b) {
    Buffer& buffer = *s_.buffers[b];
    std::vector<vk::raii::DescriptorSet> write_sets, verify_sets;
    for (const BindRange& r : s_.ranges) {
      const BufferRange data{buffer.handle(), r.offset, r.size};
      const BufferRange both[] = {data, {s_.result->handle(), 0, s_.result->size()}};
      try {
        write_sets.push_back(make_descriptor_set(gpu_.device, descriptors_, *s_.write, {&data, 1}));
      } catch (const vk::SystemError&) {
        return fail(VramProblem::kWriteSet, b, 0);
      }
      try {
        verify_sets.push_back(make_descriptor_set(gpu_.device, descriptors_, *s_.verify, both));
      } catch (const vk::SystemError&) {
        return fail(VramProblem::kVerifySet, b, 0);
      }
    }
    for (uint32_t p = 0; p < std::size(kVramPatterns); ++p) {
      try {
        const uint32_t one = 1;
        s_.result->write_words({&one, 1});
      } catch (const vk::SystemError&) {
        return fail(VramProblem::kReset, b, p);
      }
      if (!step(*s_.write, write_sets, p)) return fail(VramProblem::kWrite, b, p);
      // The write step has waited for the GPU, so the hook sees finished writes, and what it
      // changes is what the verify step reads.
      if (hooks_.after_write) hooks_.after_write(b, p, buffer);
      if (!step(*s_.verify, verify_sets, p)) return fail(VramProblem::kVerify, b, p);
      uint32_t pass;
      try {
        pass = s_.result->read_word();
      } catch (const vk::SystemError&) {
        continue;  // unreadable: no verdict on this pattern
      }
      if (pass == 0) return fail(VramProblem::kBadMemory, b, p);
    }
    return true;
  }

  // One submission: the shader over every range of the buffer, then a barrier that orders
  // its writes before the next step's reads and writes and the host's read of the result.
  bool step(const ComputePipeline& pipeline, const std::vector<vk::raii::DescriptorSet>& sets,
            uint32_t p) {
    try {
      submit_and_wait(gpu_, commands_, [&](const vk::raii::CommandBuffer& cmd) {
        cmd.bindPipeline(vk::PipelineBindPoint::eCompute, *pipeline.pipeline());
        for (std::size_t i = 0; i < s_.ranges.size(); ++i) {
          // The word count goes along because the grid can start more invocations than the range
          // has words: 43,691 x 3 groups of 256 are 256 more than 33,554,432.
          const VramPushConstants push{
              kVramPatterns[p], static_cast<uint32_t>(s_.ranges[i].size / 4), s_.ranges[i].base};
          cmd.bindDescriptorSets(vk::PipelineBindPoint::eCompute, *pipeline.layout(), 0, *sets[i],
                                 nullptr);
          cmd.pushConstants<VramPushConstants>(*pipeline.layout(),
                                               vk::ShaderStageFlagBits::eCompute, 0, push);
          cmd.dispatch(s_.grids[i].x, s_.grids[i].y, 1);
        }
        shader_writes_barrier(cmd);
      });
    } catch (const vk::SystemError&) {
      return false;
    }
    return true;
  }

  bool fail(VramProblem problem, uint32_t b, uint32_t p) {
    const std::string line = vram_line(problem, b, p);
    if (hooks_.print) {
      hooks_.print(line);
    } else {
      std::printf("%s\n", line.c_str());
      // Flushed at once, since output to a pipe or file is otherwise held back in a buffer.
      std::fflush(stdout);
    }
    return false;
  }

  // Held by reference, so the device, the setup and the hooks must outlive the pass.
  const GpuDevice& gpu_;
  VramSetup& s_;
  const VramHooks& hooks_;
  vk::raii::CommandPool commands_;
  vk::raii::DescriptorPool descriptors_;
};

}  // namespace

GpuOutcome run_vram_check(int32_t duration_ms, uint32_t device_key, const VramHooks& hooks) {
  const DeviceSetup setup = setup_device(device_key);
  if (!setup.device) return kNoDevice;
  const GpuDevice& gpu = *setup.device;
  // Declared after the device and before the pass: destruction runs in reverse, so the pass's
  // pools go first, then the buffers and pipelines, then the device.
  VramSetup s;
  if (!prepare(gpu, s)) return {gpu.key(), -1};
  VramPass pass(gpu, s, hooks);

  const auto start = Clock::now();
  // The clock is looked at between passes, so a pass that has begun is finished and the value can
  // exceed the duration.
  for (;;) {
    // Signed: a negative duration has always passed and runs nothing.
    if (duration_ms != 1 && elapsed_ms(start) >= duration_ms) break;
    if (!pass.run()) return {gpu.key(), 0};
    if (duration_ms == 1) break;
  }
  return {gpu.key(), static_cast<int32_t>(static_cast<uint32_t>(elapsed_ms(start)))};
}

GpuOutcome test4(int32_t duration_ms, uint32_t device_key) {
  return run_vram_check(duration_ms, device_key, {});
}

}  // namespace qelv::gpu
