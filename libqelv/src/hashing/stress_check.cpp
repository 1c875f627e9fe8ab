/*
 * Repeats a compression into a new shared list and compares the result with the expected bytes;
 * the pool variants run that same loop once per item and combine the answers.
 */
#include "hashing/stress_check.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "hashing/builtin_data.h"
#include "hashing/corpus_compression.h"
#include "hashing/mutex_writer.h"
#include "platform/work_pool.h"

namespace qelv {

bool stress(std::span<const uint8_t> expected) {
  for (;;) {
    auto list = std::make_shared<SharedBytes>();
    {
      MutexWriter writer(list);
      compress_corpus(builtin_corpus(), 1, writer);
    }
    SharedBytes::Access access = list->lock();
    const std::vector<uint8_t>& got = access.bytes();
    // The four-iterator form also compares lengths, so a mere prefix counts as a difference.
    if (!std::equal(got.begin(), got.end(), expected.begin(), expected.end())) return true;
  }
}

bool stress() { return stress(builtin_gzip_copy()); }

bool stress_on_pool(unsigned items, std::span<const uint8_t> expected) {
  // The results are char because std::vector<bool> packs neighbours into shared storage that
  // threads cannot set independently.
  const std::vector<char> results =
      parallel_map<char>(items, [&](std::size_t) -> char { return stress(expected); });
  return std::any_of(results.begin(), results.end(), [](char r) { return r != 0; });
}

bool stress_all_processors() { return stress_on_pool(logical_processors(), builtin_gzip_copy()); }

}  // namespace qelv
