// Probe identities of the live tracers of this process. A tracer takes a block of its own
// when its run starts and gives it back when the run ends, so no two live tracers of the
// process share an echo id, a UDP probe's identity or the high half of a TCP sequence
// number, however many come and go. Where the search for a free block starts is drawn at
// random for each process, so that tracers of different processes rarely meet.
#pragma once

#include <cstdint>
#include <optional>

namespace qelv::net {

class ProbeIdentity {
 public:
  // A block of at least `count` identities (rounded up to a power of two, aligned to its
  // size, never holding 0), or none when no such block is free.
  static std::optional<ProbeIdentity> take(uint32_t count);

  ProbeIdentity(ProbeIdentity&& other) noexcept;
  ProbeIdentity& operator=(ProbeIdentity&& other) noexcept;
  ProbeIdentity(const ProbeIdentity&) = delete;
  ProbeIdentity& operator=(const ProbeIdentity&) = delete;
  ~ProbeIdentity();

  // The block's first identity; the others are it XOR 1 .. size - 1.
  uint16_t first() const { return first_; }

 private:
  ProbeIdentity(uint16_t first, uint32_t size) : first_(first), size_(size) {}
  void give_back();

  uint16_t first_ = 0;
  uint32_t size_ = 0;  // 0: nothing held
};

}  // namespace qelv::net
