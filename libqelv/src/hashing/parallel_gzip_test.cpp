/*
 * Checks the compressed output from two sides: the members are walked by their length fields to
 * see how the input was cut, and zlib inflates the whole to see that the content survived. The
 * corpus cases run with the fixed settings, the others drive the compressor directly with small
 * blocks or a sink that fails.
 */
#include "hashing/parallel_gzip.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <stdexcept>
#include <vector>

#include "hashing/builtin_data.h"
#include "hashing/corpus_compression.h"

namespace qelv {
namespace {

uint32_t le32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// `input_size` comes from the member's trailer, not from inflating it.
struct Member {
  std::size_t offset, length;
  uint32_t input_size;
};

// Hops from member to member by the length in each "IG" field.
std::vector<Member> members_of(const std::vector<uint8_t>& gz) {
  static constexpr uint8_t header[16] = {0x1F, 0x8B, 8, 4, 0,   0,   0, 0,
                                         0,    255,  8, 0, 'I', 'G', 4, 0};
  std::vector<Member> members;
  for (std::size_t at = 0; at < gz.size();) {
    EXPECT_GE(gz.size() - at, 28u);
    // 28 bytes are the 20-byte header and 8-byte trailer, the least a member can take up. EXPECT
    // does not stop the function, so the loop is left by hand before reading past the end.
    if (gz.size() - at < 28) break;
    EXPECT_EQ(std::memcmp(gz.data() + at, header, 16), 0) << "member at " << at;
    const uint32_t length = le32(gz.data() + at + 16);
    EXPECT_LE(length, gz.size() - at);
    // A length of 0 would keep the loop at the same place for ever.
    if (length < 28 || length > gz.size() - at) break;
    members.push_back({at, length, le32(gz.data() + at + length - 4)});
    at += length;
  }
  return members;
}

// zlib, an inflater independent of the engine, reads the members as one gzip file.
std::vector<uint8_t> gunzip(const std::vector<uint8_t>& gz) {
  // Adding 16 to the window bits makes zlib expect a gzip wrapper and check its CRC-32 and length.
  z_stream z{};
  EXPECT_EQ(inflateInit2(&z, 16 + MAX_WBITS), Z_OK);
  std::vector<uint8_t> out;
  uint8_t buffer[65536];
  z.next_in = const_cast<uint8_t*>(gz.data());
  z.avail_in = static_cast<uInt>(gz.size());
  while (z.avail_in > 0) {
    z.next_out = buffer;
    z.avail_out = sizeof buffer;
    const int rc = inflate(&z, Z_NO_FLUSH);
    out.insert(out.end(), buffer, buffer + (sizeof buffer - z.avail_out));
    if (rc == Z_STREAM_END) {
      // inflate() stops at the end of each member; the reset prepares for the next header and
      // keeps the input position.
      inflateReset(&z);
    } else if (rc != Z_OK) {
      ADD_FAILURE() << "inflate: " << rc;
      break;
    }
  }
  inflateEnd(&z);
  return out;
}

std::vector<uint8_t> compress(std::span<const uint8_t> input, unsigned workers) {
  VectorSink sink;
  compress_corpus(input, workers, sink);
  return sink.bytes;
}

// 40 blocks of 131,072 bytes are 5,242,880, which leaves 77,228 of the 5,320,108 for the last
// member.
TEST(CorpusCompression, WritesFortyOneMembersThatInflateToTheCorpus) {
  const std::span<const uint8_t> corpus = builtin_corpus();
  ASSERT_EQ(corpus.size(), kCorpusSize);
  const std::vector<uint8_t> gz = compress(corpus, 1);
  const std::vector<Member> members = members_of(gz);
  ASSERT_EQ(members.size(), 41u);
  for (std::size_t i = 0; i < 40; ++i) EXPECT_EQ(members[i].input_size, 131'072u) << i;
  EXPECT_EQ(members[40].input_size, 77'228u);
  const std::vector<uint8_t> back = gunzip(gz);
  EXPECT_TRUE(std::equal(back.begin(), back.end(), corpus.begin(), corpus.end()));
}

// With 15 workers blocks may finish out of order, so equality also shows that the output order is
// restored.
TEST(CorpusCompression, IsTheSameForAnyWorkerCountAndEqualsTheBuiltInCopy) {
  const std::span<const uint8_t> copy = builtin_gzip_copy();
  for (unsigned workers : {1u, 15u}) {
    const std::vector<uint8_t> gz = compress(builtin_corpus(), workers);
    EXPECT_TRUE(std::equal(gz.begin(), gz.end(), copy.begin(), copy.end())) << workers;
  }
}

TEST(ParallelGzip, CutsAnyInputIntoBlocksOfTheSetSize) {
  struct Case {
    std::size_t input, members;
  };
  constexpr std::size_t kBlock = 1000;
  // The cases sit on the block edges: no input gives no member, 1000 bytes fill one exactly, 1001
  // need a second, and 7003 make seven full blocks and one of 3 bytes.
  for (const Case c :
       {Case{0, 0}, Case{1, 1}, Case{kBlock, 1}, Case{kBlock + 1, 2}, Case{7 * kBlock + 3, 8}}) {
    std::vector<uint8_t> input(c.input);
    for (std::size_t i = 0; i < input.size(); ++i) input[i] = static_cast<uint8_t>(i * i >> 3);
    VectorSink sink;
    ParallelGzip gzip({.block_size = kBlock, .level = 3, .workers = 3}, sink);
    // Uneven writes: a block boundary falls inside some of them.
    for (std::size_t at = 0; at < input.size(); at += 333)
      gzip.write(std::span(input).subspan(at, std::min<std::size_t>(333, input.size() - at)));
    gzip.finish();
    EXPECT_EQ(members_of(sink.bytes).size(), c.members) << c.input;
    EXPECT_EQ(gunzip(sink.bytes), input) << c.input;
  }
}

// Counts writes from 0, so a `fail_at` of 5 lets five through and throws on the sixth.
class FailingSink final : public ByteSink {
 public:
  explicit FailingSink(int fail_at) : fail_at_(fail_at) {}
  std::size_t write(std::span<const uint8_t> data) override {
    if (writes_++ == fail_at_) throw std::runtime_error("sink full");
    return data.size();
  }

 private:
  int fail_at_;
  int writes_ = 0;
};

TEST(ParallelGzip, FinishReportsAFailedWrite) {
  // One write per member makes these the first, the sixth and the last of 41; the last can only be
  // reported once the final block has been submitted.
  for (int fail_at : {0, 5, 40}) {
    FailingSink sink(fail_at);
    EXPECT_THROW(compress_corpus(builtin_corpus(), 4, sink), std::runtime_error) << fail_at;
  }
}

}  // namespace
}  // namespace qelv
