// One compression of the corpus: it is fed to a fresh parallel gzip compressor (block
// size 131,072, level 3) in pieces of one block, and the compressor is finished. Both the
// gzip throughput test and the stress check run their rounds through this, and so does
// the build tool that makes the built-in gzip copy.
#pragma once

#include <cstdint>
#include <span>

#include "hashing/byte_sink.h"

namespace qelv {

inline constexpr std::size_t kCorpusBlockSize = 131'072;
inline constexpr int kCorpusLevel = 3;

void compress_corpus(std::span<const uint8_t> corpus, unsigned workers, ByteSink& out);

}  // namespace qelv
