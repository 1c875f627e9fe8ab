// A ChaCha20-based random generator (the keystream of libsodium's ChaCha20 under a
// 256-bit key drawn from the operating system's entropy source), and one per thread.
// It meets the UniformRandomBitGenerator requirements, so std::shuffle takes it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>

namespace qelv {

class ChaChaRng {
 public:
  using result_type = uint64_t;
  static constexpr result_type min() { return 0; }
  static constexpr result_type max() { return std::numeric_limits<result_type>::max(); }

  ChaChaRng();  // seeded from the operating system; throws when it cannot be
  result_type operator()();
  void fill(std::span<uint8_t> out);

 private:
  void refill();

  std::array<uint8_t, 32> key_;
  uint64_t nonce_ = 0;  // one keystream block run per nonce, never reused under a key
  std::array<uint8_t, 4096> stream_;
  std::size_t used_ = sizeof(stream_);
};

// The calling thread's generator, seeded at its first use on that thread.
ChaChaRng& thread_rng();

}  // namespace qelv
