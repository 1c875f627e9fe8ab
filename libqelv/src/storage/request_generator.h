// The storage test's request generator: what each request does (operation, file offset,
// size), where in the data buffer it transfers, how many requests make a batch and how
// long a worker thinks after one. Every random choice takes one uniform draw in [0, 1).
#pragma once

#include <cstdint>

#include "storage/storage_options.h"

namespace qelv::storage {

inline constexpr uint64_t kMaxQueueDepth = 16;

// A source of uniform draws in [0, 1).
class Uniform {
 public:
  virtual ~Uniform() = default;
  virtual double next() = 0;
};

// rand() / 2^31, from the C library's generator, which the library never seeds.
class RandUniform final : public Uniform {
 public:
  double next() override;
};

enum : int32_t { kOpRead = 0, kOpWrite = 1 };

struct StorageRequest {
  uint64_t offset = 0;
  uint64_t size = 0;
  int32_t op = kOpRead;
  bool operator==(const StorageRequest&) const = default;
};

// The next generated request after one at `last_offset`. Draws, in order: the operation,
// the offset (random pattern only), the size ('u' and 'b' only).
StorageRequest next_request(const StorageOptions& o, uint64_t last_offset, Uniform& u);

// Where a transfer of `size` bytes lies in a buffer of `buffer_size` bytes: a page-aligned
// start chosen by `u`, moved back by whole pages so the transfer ends inside the buffer. A
// size larger than the buffer is cut to it.
struct BufferWindow {
  uint64_t start = 0;
  uint64_t size = 0;
  bool operator==(const BufferWindow&) const = default;
};
BufferWindow buffer_window(uint64_t buffer_size, uint64_t size, double u);

// Requests in the next batch, at most kMaxQueueDepth.
uint64_t batch_size(const StorageOptions& o, Uniform& u);

// Pause after a batch, in microseconds, before the batch's own duration is taken off.
uint64_t think_time_us(const StorageOptions& o, Uniform& u);

}  // namespace qelv::storage
