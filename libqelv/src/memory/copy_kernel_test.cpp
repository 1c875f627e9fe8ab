#include "memory/copy_kernel.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <limits>

namespace qelv {
namespace {

// Two pages of data followed by an inaccessible guard page: a buffer that ends at
// `end()` faults on the first byte written or read past it.
class GuardedRegion {
 public:
  GuardedRegion() : page_(static_cast<std::size_t>(sysconf(_SC_PAGESIZE))) {
    void* p = mmap(nullptr, 3 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return;
    base_ = static_cast<unsigned char*>(p);
    if (mprotect(base_ + 2 * page_, page_, PROT_NONE) != 0) {
      munmap(base_, 3 * page_);
      base_ = nullptr;
    }
  }
  ~GuardedRegion() {
    if (base_) munmap(base_, 3 * page_);
  }
  GuardedRegion(const GuardedRegion&) = delete;
  GuardedRegion& operator=(const GuardedRegion&) = delete;

  bool ok() const { return base_ != nullptr; }
  unsigned char* data() const { return base_; }
  std::size_t size() const { return 2 * page_; }
  unsigned char* end() const { return base_ + 2 * page_; }

 private:
  std::size_t page_;
  unsigned char* base_ = nullptr;
};

TEST(CopyKernel, MovesWholeBlocksAndAtLeastOne) {
  const struct {
    int64_t count;
    std::size_t moved;
  } cases[] = {{100, 128},
               {64, 64},
               {0, 64},
               {1, 64},
               {-5, 64},
               {4096, 4096},
               {4097, 4160},
               // The most negative counts, where stepping the count down would overflow.
               {std::numeric_limits<int64_t>::min(), 64},
               {std::numeric_limits<int64_t>::min() + 63, 64}};
  for (const auto& c : cases) {
    GuardedRegion src_region, dst_region;
    ASSERT_TRUE(src_region.ok() && dst_region.ok());
    for (std::size_t i = 0; i < src_region.size(); ++i)
      src_region.data()[i] = static_cast<unsigned char>(i * 7 + 1);
    std::memset(dst_region.data(), 0xEE, dst_region.size());
    // Both buffers end right at a guard page: one block too many faults.
    const unsigned char* src = src_region.end() - c.moved;
    unsigned char* dst = dst_region.end() - c.moved;
    a(dst, src, c.count);
    EXPECT_EQ(std::memcmp(dst, src, c.moved), 0) << c.count;
    EXPECT_EQ(dst[-1], 0xEE) << c.count;  // nothing before the destination
  }
}

}  // namespace
}  // namespace qelv
