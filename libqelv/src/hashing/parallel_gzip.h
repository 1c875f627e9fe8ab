// A parallel gzip compressor: the input is cut into blocks of `block_size` bytes, each
// block is deflated on its own by one of `workers` threads, and one output thread writes
// a gzip member per block (see gzip_member.h) to the sink in input order. Concatenated,
// the members are a multi-member gzip file of the input; for the same input and
// settings the bytes are the same on every run and for every worker count.
//
// write() hands over whole blocks as they fill and waits while too many are in flight;
// finish() compresses the last, shorter block, waits for all threads and throws the
// first failure of any of them (a deflate or sink error). The threads live from
// construction to finish() or destruction.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "hashing/byte_sink.h"

namespace qelv {

struct ParallelGzipSettings {
  std::size_t block_size = 131'072;
  int level = 3;
  unsigned workers = 1;
};

class ParallelGzip {
 public:
  ParallelGzip(const ParallelGzipSettings& settings, ByteSink& out);
  ~ParallelGzip();
  ParallelGzip(const ParallelGzip&) = delete;
  ParallelGzip& operator=(const ParallelGzip&) = delete;

  void write(std::span<const uint8_t> data);
  void finish();

 private:
  struct Block {
    std::size_t index;
    std::vector<uint8_t> bytes;
  };

  void submit_current_block();
  void compress_blocks();
  void write_members();
  void fail(std::exception_ptr error);
  void stop_threads();
  void rethrow_failure();

  const ParallelGzipSettings settings_;
  const std::size_t max_in_flight_;
  ByteSink& out_;
  std::vector<uint8_t> current_;

  std::mutex mutex_;
  std::condition_variable block_queued_;                 // for the workers
  std::condition_variable member_ready_;                 // for the output thread
  std::condition_variable member_written_;               // for write(), waiting for room
  std::deque<Block> queued_;                             // waiting for a worker, oldest first
  std::map<std::size_t, std::vector<uint8_t>> members_;  // compressed, waiting for output
  std::size_t submitted_ = 0;                            // blocks handed over so far
  std::size_t written_ = 0;                              // members written to the sink
  bool closed_ = false;                                  // no more blocks will come
  std::exception_ptr failure_;

  std::vector<std::thread> workers_;
  std::thread writer_;
};

}  // namespace qelv
