/*
 * Slices the corpus into pieces of one block, the last cut to what remains, and relies on finish()
 * to bring out a worker or sink failure.
 */
#include "hashing/corpus_compression.h"

#include <algorithm>

#include "hashing/parallel_gzip.h"

namespace qelv {

void compress_corpus(std::span<const uint8_t> corpus, unsigned workers, ByteSink& out) {
  ParallelGzip gzip({.block_size = kCorpusBlockSize, .level = kCorpusLevel, .workers = workers},
                    out);
  for (std::size_t at = 0; at < corpus.size(); at += kCorpusBlockSize)
    gzip.write(corpus.subspan(at, std::min(kCorpusBlockSize, corpus.size() - at)));
  gzip.finish();
}

}  // namespace qelv
