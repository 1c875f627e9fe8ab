// The read-only test data compiled into the library: the XML corpus (libqelv/data) and
// its gzip copy, which the build makes with the very compressor the tests run
// (make_gzip_copy.cpp), so the stress check's expected output cannot drift from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace qelv {

// The gzip throughput test counts this length per round.
inline constexpr std::size_t kCorpusSize = 5'320'108;

std::span<const uint8_t> builtin_corpus();
std::span<const uint8_t> builtin_gzip_copy();

}  // namespace qelv
