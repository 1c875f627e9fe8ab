// Build tool: make_gzip_copy CORPUS OUTPUT writes the built-in gzip copy of the corpus,
// compressed by the same code and settings that the library's tests run.
#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <vector>

#include "hashing/byte_sink.h"
#include "hashing/corpus_compression.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_gzip_copy CORPUS OUTPUT\n");
    return 2;
  }
  try {
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<uint8_t> corpus{std::istreambuf_iterator<char>(in), {}};
    if (!in.is_open() || in.bad() || corpus.empty()) {
      std::fprintf(stderr, "make_gzip_copy: cannot read %s\n", argv[1]);
      return 1;
    }
    qelv::VectorSink sink;
    qelv::compress_corpus(corpus, 1, sink);
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(sink.bytes.data()),
              static_cast<std::streamsize>(sink.bytes.size()));
    out.close();
    if (!out) {
      std::fprintf(stderr, "make_gzip_copy: cannot write %s\n", argv[2]);
      return 1;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_gzip_copy: %s\n", e.what());
    return 1;
  }
  return 0;
}
