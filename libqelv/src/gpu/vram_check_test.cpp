// The video-memory test on lavapipe (one 2 GiB heap: seven 256 MiB buffers, each bound as
// two 128 MiB ranges), watched and spoiled through the test's hooks.
#include "gpu/vram_check.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <utility>
#include <vector>

#include "gpu/buffer.h"
#include "gpu/tests/lavapipe_test_base.h"
#include "gpu/vram_plan.h"

namespace qelv::gpu {
namespace {

using testing::kLavapipeKey;

// The hooks record printed lines and count writes by buffer and pattern. Their lambdas capture
// this, so they must not be called after the fixture is gone.
class VramCheck : public testing::LavapipeTest {
 protected:
  VramHooks hooks() {
    VramHooks h;
    h.print = [this](const std::string& line) { lines_.push_back(line); };
    h.after_write = [this](uint32_t b, uint32_t p, Buffer& buffer) {
      ++writes_[{b, p}];
      if (spoil_ && spoil_->first == b && spoil_->second == p) {
        // The complement of the expected word, so all 32 bits differ. For pattern 2 the index
        // 0x03FFFFFF gives 0xA9555555, and 0x56AAAAAA is written.
        const uint32_t wrong = ~(kVramPatterns[p] ^ (kVramBufferWords - 1));
        buffer.write_words({&wrong, 1}, kVramBufferBytes - 4);  // the last word of the last range
      }
      // The last buffer and last pattern of a pass; copying out just this one avoids reading back
      // 256 MiB for all 35 writes.
      if (b == 6 && p == 4) last_buffer_words_ = buffer.read_words(0, kVramBufferWords);
    };
    return h;
  }
  std::vector<std::string> lines_;
  std::map<std::pair<uint32_t, uint32_t>, int> writes_;
  std::optional<std::pair<uint32_t, uint32_t>> spoil_;
  std::vector<uint32_t> last_buffer_words_;
};

TEST_F(VramCheck, OneMillisecondRunsExactlyOnePassOverEveryBufferAndPattern) {
  const auto before = std::chrono::steady_clock::now();
  const GpuOutcome r = run_vram_check(1, 0, hooks());
  const auto wall = std::chrono::steady_clock::now() - before;
  EXPECT_EQ(r.device_key, kLavapipeKey);
  EXPECT_GT(r.value, 0);
  // The inner clock starts later and stops earlier than this one, so its figure cannot be larger.
  EXPECT_LE(r.value, std::chrono::duration_cast<std::chrono::milliseconds>(wall).count());
  // front() is evaluated only when the expectation fails, that is, when a line exists.
  EXPECT_TRUE(lines_.empty()) << lines_.front();
  std::map<std::pair<uint32_t, uint32_t>, int> once;
  for (uint32_t b = 0; b < 7; ++b)
    for (uint32_t p = 0; p < 5; ++p) once[{b, p}] = 1;
  EXPECT_EQ(writes_, once);
  // Every word of both ranges holds pattern XOR its index in the whole buffer.
  ASSERT_EQ(last_buffer_words_.size(), kVramBufferWords);
  uint32_t wrong = 0;
  for (uint32_t i = 0; i < kVramBufferWords; ++i)
    wrong += last_buffer_words_[i] != (0xDEADBEEF ^ i);
  EXPECT_EQ(wrong, 0u);
}

TEST_F(VramCheck, ASpoiledWordIsReportedForItsBufferAndPatternAndEndsTheTest) {
  spoil_ = {3, 2};
  const GpuOutcome r = run_vram_check(1, 0, hooks());
  EXPECT_EQ(r.device_key, kLavapipeKey);
  EXPECT_EQ(r.value, 0);
  EXPECT_EQ(lines_, std::vector<std::string>{
                        "[VRAM] Bad VRAM detected in buffer 3 with pattern 0xAAAAAAAA"});
  // Five patterns for buffers 0 to 2, then patterns 0 to 2 of buffer 3: 18 writes.
  EXPECT_EQ(writes_.size(), 3u * 5 + 3);  // nothing after the problem
  EXPECT_FALSE(writes_.contains({3, 3}));
}

TEST_F(VramCheck, NoPassForZeroOrNegativeDurations) {
  // The loop ends before its first pass, yet the device was set up, so the key is real and the
  // value is an elapsed time, not -1.
  for (const int32_t duration : {0, -1, INT32_MIN}) {
    const GpuOutcome r = run_vram_check(duration, 0, hooks());
    EXPECT_EQ(r.device_key, kLavapipeKey) << duration;
    EXPECT_GE(r.value, 0) << duration;
    EXPECT_TRUE(writes_.empty()) << duration;
    EXPECT_TRUE(lines_.empty()) << duration;
  }
}

}  // namespace
}  // namespace qelv::gpu
