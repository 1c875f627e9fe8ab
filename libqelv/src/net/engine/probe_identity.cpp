#include "net/engine/probe_identity.h"

#include <sys/random.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <mutex>
#include <utility>
#include <vector>

namespace qelv::net {

namespace {

constexpr uint32_t kIdentities = 1u << 16;
// Odd, so the walk visits every identity; large, so tracers taken one after another get
// identities far apart (a UDP checksum adds the sequence to the identity, and a classic
// tracer's source port moves from its identity with the sequence).
constexpr uint32_t kStride = 40503;

struct Table {
  std::mutex lock;
  // How many hold each identity: a block taken holds it alone, configured identities
  // may be held several times.
  std::vector<uint32_t> holders = std::vector<uint32_t>(kIdentities, 0);
  pid_t owner = -1;
  uint32_t start = 0;

  // The table as this process has it: a forked child empties what it inherited and
  // draws its own random start.
  void for_this_process() {
    if (owner == getpid()) return;
    owner = getpid();
    holders.assign(kIdentities, 0);
    uint16_t drawn = 0;
    if (getrandom(&drawn, sizeof drawn, 0) != static_cast<ssize_t>(sizeof drawn)) {
      timespec now{};
      clock_gettime(CLOCK_MONOTONIC, &now);
      drawn = static_cast<uint16_t>(static_cast<uint32_t>(owner) * 2654435761u ^
                                    static_cast<uint32_t>(now.tv_nsec));
    }
    start = drawn;
  }

  bool free(uint32_t first, uint32_t size) const {
    for (uint32_t i = first; i < first + size; ++i)
      if (holders[i] != 0) return false;
    return true;
  }
};

// Never destroyed: a tracer still running while the process exits gives its block back
// after the statics are gone.
Table& table() {
  static Table* const instance = new Table;
  return *instance;
}

uint32_t block_size(uint32_t count) { return std::bit_ceil(std::clamp(count, 1u, kIdentities)); }

}  // namespace

std::optional<ProbeIdentity> ProbeIdentity::take(uint32_t count) {
  const uint32_t size = block_size(count);
  if (size > kIdentities / 2) return std::nullopt;
  Table& t = table();
  std::lock_guard hold(t.lock);
  t.for_this_process();
  for (uint32_t k = 0; k < kIdentities; ++k) {
    const uint32_t first = ((t.start + k * kStride) % kIdentities) & ~(size - 1);
    // Below the lowest lies 0 too, which stands for "derive one" in the settings, and a
    // ping socket bound to id 0 gets the kernel's choice instead.
    if (first < kLowestIdentity || !t.free(first, size)) continue;
    for (uint32_t i = first; i < first + size; ++i) ++t.holders[i];
    return ProbeIdentity(static_cast<uint16_t>(first), first, size);
  }
  return std::nullopt;
}

ProbeIdentity ProbeIdentity::share(uint16_t identity, uint32_t count) {
  // The aligned block around `identity` holds every identity XOR a flow number gives.
  const uint32_t size = block_size(count);
  const uint32_t block = identity & ~(size - 1);
  Table& t = table();
  std::lock_guard hold(t.lock);
  t.for_this_process();
  for (uint32_t i = block; i < block + size; ++i) ++t.holders[i];
  return ProbeIdentity(identity, block, size);
}

ProbeIdentity::ProbeIdentity(uint16_t identity, uint32_t block, uint32_t size)
    : identity_(identity), block_(block), size_(size), holder_(getpid()) {}

ProbeIdentity::ProbeIdentity(ProbeIdentity&& other) noexcept
    : identity_(other.identity_),
      block_(other.block_),
      size_(std::exchange(other.size_, 0)),
      holder_(other.holder_) {}

ProbeIdentity& ProbeIdentity::operator=(ProbeIdentity&& other) noexcept {
  if (this != &other) {
    give_back();
    identity_ = other.identity_;
    block_ = other.block_;
    size_ = std::exchange(other.size_, 0);
    holder_ = other.holder_;
  }
  return *this;
}

ProbeIdentity::~ProbeIdentity() { give_back(); }

void ProbeIdentity::give_back() {
  if (size_ == 0) return;
  // One a forked child inherited is held in its parent's table, not in the child's.
  if (holder_ == getpid()) {
    Table& t = table();
    std::lock_guard hold(t.lock);
    for (uint32_t i = block_; i < block_ + size_; ++i) --t.holders[i];
  }
  size_ = 0;
}

}  // namespace qelv::net
