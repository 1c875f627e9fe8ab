// One gzip member per compressed block: a fixed 20-byte header whose "IG" extra field
// holds the member's own total length (so a reader can hop from member to member
// without inflating), one raw deflate stream, then CRC-32 and length of the block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

struct libdeflate_compressor;

namespace qelv {

inline constexpr std::size_t kGzipMemberHeaderSize = 20;
inline constexpr std::size_t kGzipMemberTrailerSize = 8;

// Replaces the contents of `member` with the complete member for `block`.
void make_gzip_member(libdeflate_compressor* compressor, std::span<const uint8_t> block,
                      std::vector<uint8_t>& member);

}  // namespace qelv
