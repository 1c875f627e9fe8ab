/*
 * Produces random bytes from a ChaCha20 keystream under a random key per object; fill() copies
 * from a buffered stretch and calls refill() once it is used up.
 */
#include "hashing/chacha_rng.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace qelv {

ChaChaRng::ChaChaRng() {
  if (sodium_init() < 0) throw std::runtime_error("libsodium failed to initialise");
  randombytes_buf(key_.data(), key_.size());
}

// The nonce advances on each call because the same key and nonce would repeat the same stream.
void ChaChaRng::refill() {
  std::array<uint8_t, crypto_stream_chacha20_NONCEBYTES> nonce{};
  static_assert(sizeof(nonce_) <= sizeof(nonce));
  std::memcpy(nonce.data(), &nonce_, sizeof(nonce_));
  ++nonce_;
  crypto_stream_chacha20(stream_.data(), stream_.size(), nonce.data(), key_.data());
  used_ = 0;
}

void ChaChaRng::fill(std::span<uint8_t> out) {
  while (!out.empty()) {
    if (used_ == stream_.size()) refill();
    const std::size_t n = std::min(out.size(), stream_.size() - used_);
    std::memcpy(out.data(), stream_.data() + used_, n);
    used_ += n;
    out = out.subspan(n);
  }
}

ChaChaRng::result_type ChaChaRng::operator()() {
  result_type v;
  fill({reinterpret_cast<uint8_t*>(&v), sizeof v});
  return v;
}

ChaChaRng& thread_rng() {
  // One generator per thread needs no lock, but the reference must not outlive its thread.
  thread_local ChaChaRng rng;
  return rng;
}

}  // namespace qelv
