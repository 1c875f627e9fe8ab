#include "net/engine/probe_identity.h"

#include <sys/random.h>
#include <time.h>
#include <unistd.h>

#include <bit>
#include <bitset>
#include <mutex>
#include <utility>

namespace qelv::net {

namespace {

constexpr uint32_t kIdentities = 1u << 16;
// Odd, so the walk visits every identity; large, so tracers taken one after another get
// identities far apart (a UDP checksum adds the sequence to the identity).
constexpr uint32_t kStride = 40503;

struct Table {
  std::mutex lock;
  std::bitset<kIdentities> taken;
  pid_t owner = -1;
  uint32_t start = 0;

  // The process's random start; a forked child draws its own.
  uint32_t start_for_this_process() {
    if (owner != getpid()) {
      owner = getpid();
      uint16_t drawn = 0;
      if (getrandom(&drawn, sizeof drawn, 0) != static_cast<ssize_t>(sizeof drawn)) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        drawn = static_cast<uint16_t>(static_cast<uint32_t>(owner) * 2654435761u ^
                                      static_cast<uint32_t>(now.tv_nsec));
      }
      start = drawn;
    }
    return start;
  }

  bool free(uint32_t first, uint32_t size) const {
    for (uint32_t i = first; i < first + size; ++i)
      if (taken[i]) return false;
    return true;
  }
};

// Never destroyed: a tracer still running while the process exits gives its block back
// after the statics are gone.
Table& table() {
  static Table* const instance = new Table;
  return *instance;
}

}  // namespace

std::optional<ProbeIdentity> ProbeIdentity::take(uint32_t count) {
  const uint32_t size = std::bit_ceil(count == 0 ? 1u : count);
  if (size > kIdentities / 2) return std::nullopt;
  Table& t = table();
  std::lock_guard hold(t.lock);
  const uint32_t start = t.start_for_this_process();
  for (uint32_t k = 0; k < kIdentities; ++k) {
    const uint32_t first = ((start + k * kStride) % kIdentities) & ~(size - 1);
    // 0 stands for "derive one" in the settings, and a ping socket bound to id 0 gets
    // the kernel's choice instead.
    if (first == 0 || !t.free(first, size)) continue;
    for (uint32_t i = first; i < first + size; ++i) t.taken.set(i);
    return ProbeIdentity(static_cast<uint16_t>(first), size);
  }
  return std::nullopt;
}

ProbeIdentity::ProbeIdentity(ProbeIdentity&& other) noexcept
    : first_(other.first_), size_(std::exchange(other.size_, 0)) {}

ProbeIdentity& ProbeIdentity::operator=(ProbeIdentity&& other) noexcept {
  if (this != &other) {
    give_back();
    first_ = other.first_;
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

ProbeIdentity::~ProbeIdentity() { give_back(); }

void ProbeIdentity::give_back() {
  if (size_ == 0) return;
  Table& t = table();
  std::lock_guard hold(t.lock);
  for (uint32_t i = first_; i < first_ + size_; ++i) t.taken.reset(i);
  size_ = 0;
}

}  // namespace qelv::net
