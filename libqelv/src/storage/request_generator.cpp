#include "storage/request_generator.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "storage/data_buffer.h"

namespace qelv::storage {
namespace {

constexpr uint64_t kSector = 512;

uint64_t scaled(uint64_t value, double u) {
  return static_cast<uint64_t>(std::floor(static_cast<double>(value) * u));
}

uint64_t round_down(uint64_t value, uint64_t multiple) {
  return multiple == 0 ? value : value / multiple * multiple;
}

}  // namespace

double RandUniform::next() { return std::rand() / 2147483648.0; }

StorageRequest next_request(const StorageOptions& o, uint64_t last_offset, Uniform& u) {
  StorageRequest r;
  r.op = u.next() >= o.dblReadFraction ? kOpWrite : kOpRead;

  if (o.chPattern == 'r') {
    r.offset = scaled(o.qwFileSize, u.next());
  } else {
    r.offset = last_offset + o.qwBlockSize;
    if (r.offset > o.qwFileSize) r.offset = 0;
  }
  r.offset = round_down(r.offset, o.qwAlign);

  switch (o.chBlockDist) {
    case 'f':
      r.size = o.qwBlockSize;
      break;
    case 'u':
      r.size = scaled(o.qwBlockSize, 2.0 * u.next());
      break;
    case 'b':
      r.size = u.next() < 0.01 ? (r.op == kOpRead ? 1'048'576 : 131'072) : 8'192;
      break;
    default:
      return r;  // size 0, and the sector rules do not apply
  }
  if (r.offset + r.size > o.qwFileSize)
    r.size = o.qwFileSize > r.offset ? o.qwFileSize - r.offset : 0;
  if (r.size <= kSector) r.size = kSector;
  r.size = round_down(r.size, kSector);
  return r;
}

BufferWindow buffer_window(uint64_t buffer_size, uint64_t size, double u) {
  BufferWindow w;
  w.size = std::min(size, buffer_size);
  w.start = round_down(scaled(buffer_size, u), kPageSize);
  if (w.start + w.size > buffer_size) {
    const uint64_t excess = w.start + w.size - buffer_size;
    const uint64_t back = (excess + kPageSize - 1) / kPageSize * kPageSize;
    w.start = back > w.start ? 0 : w.start - back;
  }
  return w;
}

uint64_t batch_size(const StorageOptions& o, Uniform& u) {
  switch (o.chQueueDist) {
    case 'f':
      return std::min(o.qwQueueDepth, kMaxQueueDepth);
    case 'u':
      return std::min(scaled(o.qwQueueDepth, 2.0 * u.next()) + 1, kMaxQueueDepth);
    default:
      return 0;
  }
}

uint64_t think_time_us(const StorageOptions& o, Uniform& u) {
  switch (o.chThinkDist) {
    case 'f':
      return o.qwThinkTime;
    case 'u':
      return scaled(o.qwThinkTime, 2.0 * u.next());
    default:
      return 0;
  }
}

}  // namespace qelv::storage
