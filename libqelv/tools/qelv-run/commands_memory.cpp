/*
 * Runs the memory exports: two take a single unsigned size and have their result printed, while
 * the copy kernel returns nothing that is used and is judged by inspecting its destination buffer.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "command.h"
#include "qelv.h"

namespace qelv_run {
namespace {

template <typename Fn>
int latency(const qelv::ExportLibrary&, void* symbol, const Args& a) {
  const LatencyResult r = as<Fn>(symbol)(a.u32(0));
  std::printf("{\"ns_per_load\":%.17g,\"loads\":%.17g}\n", r.ns_per_load, r.loads);
  return 0;
}

template <typename Fn>
int transfer(const qelv::ExportLibrary&, void* symbol, const Args& a) {
  print_uint(as<Fn>(symbol)(a.u32(0)));
  return 0;
}

// Copies `count` bytes between two aligned buffers sized to the kernel's contract and
// prints how many bytes of the destination it wrote.
template <typename Fn>
int copy(const qelv::ExportLibrary&, void* symbol, const Args& a) {
  const int64_t count = a.i64(0);
  if (count > (int64_t{1} << 30)) throw std::invalid_argument("count above 1 GiB");
  // Rounds up to whole 64-byte blocks, with at least one even for zero or negative counts: 64
  // gives 1 block and 65 gives 2, so the buffers are 128 and 192 bytes. The size stays a multiple
  // of 64, as aligned_alloc expects.
  const std::size_t blocks = count <= 64 ? 1 : static_cast<std::size_t>((count + 63) / 64);
  const std::size_t size = blocks * 64 + 64;  // one spare block shows any overrun
  auto alloc = [size](int fill) {
    void* p = std::aligned_alloc(64, size);
    if (p == nullptr) throw std::runtime_error("out of memory");
    std::memset(p, fill, size);
    return std::unique_ptr<unsigned char, decltype(&std::free)>(static_cast<unsigned char*>(p),
                                                                &std::free);
  };
  // The two fills differ, so a destination byte of 0xA5 can only have been written by the kernel.
  auto src = alloc(0xA5);
  auto dst = alloc(0x00);
  as<Fn>(symbol)(dst.get(), src.get(), count);
  // Counts the unbroken run of copied bytes from the start, spare block included, so the figure
  // can exceed the count asked for.
  std::size_t moved = 0;
  while (moved < size && dst.get()[moved] == 0xA5) ++moved;
  print_uint(moved);
  return 0;
}

const Registration registration{
    QELV_RUN_COMMAND(b6, "size_kib", latency),
    QELV_RUN_COMMAND(b14, "bytes_per_thread", transfer),
    QELV_RUN_COMMAND(a1, "count (prints the bytes it moved)", copy),
};

}  // namespace
}  // namespace qelv_run
