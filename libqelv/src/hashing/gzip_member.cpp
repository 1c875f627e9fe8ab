/*
 * Builds a member in place in the caller's vector. The buffer is first sized for the worst case
 * and the deflate stream goes in behind room left for the header; only then, with the stream's
 * length known, are header and trailer filled in and the buffer cut to size.
 */
#include "hashing/gzip_member.h"

#include <libdeflate.h>

#include <cstring>
#include <limits>
#include <stdexcept>

namespace qelv {

namespace {

void put_le32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

void make_gzip_member(libdeflate_compressor* compressor, std::span<const uint8_t> block,
                      std::vector<uint8_t>& member) {
  const std::size_t bound = libdeflate_deflate_compress_bound(compressor, block.size());
  member.resize(kGzipMemberHeaderSize + bound + kGzipMemberTrailerSize);
  uint8_t* out = member.data();

  const std::size_t n = libdeflate_deflate_compress(compressor, block.data(), block.size(),
                                                    out + kGzipMemberHeaderSize, bound);
  // libdeflate returns 0 when the output does not fit.
  if (n == 0) throw std::runtime_error("deflate: block does not fit its bound");
  const std::size_t total = kGzipMemberHeaderSize + n + kGzipMemberTrailerSize;
  if (total > std::numeric_limits<uint32_t>::max())
    throw std::length_error("gzip member longer than its 32-bit length field");

  static constexpr uint8_t header[16] = {
      0x1F, 0x8B,        // magic
      8,                 // deflate
      0x04,              // FEXTRA only
      0,    0,    0, 0,  // no modification time
      0,                 // no extra flags
      255,               // operating system unknown
      8,    0,           // XLEN
      'I',  'G',  4, 0,  // subfield "IG", 4 bytes: the member's length
  };
  std::memcpy(out, header, sizeof header);
  // The length counts the whole member: a stream of 100 bytes gives 20 + 100 + 8 = 128.
  put_le32(out + 16, static_cast<uint32_t>(total));
  uint8_t* trailer = out + kGzipMemberHeaderSize + n;
  put_le32(trailer, libdeflate_crc32(0, block.data(), block.size()));
  // gzip stores the input length modulo 2^32, which is what the cast yields.
  put_le32(trailer + 4, static_cast<uint32_t>(block.size()));
  member.resize(total);
}

}  // namespace qelv
