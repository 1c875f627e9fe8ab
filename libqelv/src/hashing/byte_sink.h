// Where the parallel gzip compressor writes its members.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace qelv {

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Takes all of `data` or throws; returns the number of bytes taken.
  virtual std::size_t write(std::span<const uint8_t> data) = 0;
};

// A sink that appends to a byte list of its own.
class VectorSink final : public ByteSink {
 public:
  std::size_t write(std::span<const uint8_t> data) override {
    bytes.insert(bytes.end(), data.begin(), data.end());
    return data.size();
  }
  std::vector<uint8_t> bytes;
};

}  // namespace qelv
