/*
 * Exposes two embedded byte blocks as read-only spans, with lengths given by the distance between
 * their begin and end symbols.
 */
#include "hashing/builtin_data.h"

extern "C" {
extern const uint8_t qelv_corpus_begin[], qelv_corpus_end[];
extern const uint8_t qelv_gzip_copy_begin[], qelv_gzip_copy_end[];
}

namespace qelv {

std::span<const uint8_t> builtin_corpus() { return {qelv_corpus_begin, qelv_corpus_end}; }

std::span<const uint8_t> builtin_gzip_copy() { return {qelv_gzip_copy_begin, qelv_gzip_copy_end}; }

}  // namespace qelv
