// Probe identities of the live tracers of this process. A tracer takes a block of its own
// when its run starts and gives it back when the run ends, so no two live tracers of the
// process share an echo id, a UDP probe's identity, the high half of a TCP sequence
// number or a raw probe's moving source port, however many come and go. Where the search
// for a free block starts is drawn at random for each process, so that tracers of
// different processes rarely meet. A tracer whose caller configured its identity shares
// that one instead: the table hands out no block that overlaps it while it runs.
//
// A forked child starts with an empty table and a start of its own (the parent's tracers
// do not run in it, and what it inherited is not its to give back); a child forked while
// another thread of the parent held the table's lock must not take identities.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>

namespace qelv::net {

// No identity below it is handed out: an identity is also the source port its tracer's
// raw UDP and TCP probes start from, and ports below it are the well-known ones.
inline constexpr uint32_t kLowestIdentity = 1024;

class ProbeIdentity {
 public:
  // A block of at least `count` identities (rounded up to a power of two, aligned to its
  // size, none below kLowestIdentity), or none when no such block is free.
  static std::optional<ProbeIdentity> take(uint32_t count);
  // The caller's own `identity` for `count` flows (their identities `identity` XOR 0 ..
  // count - 1), marked in use alongside any other holder of it, so that take() skips it.
  static ProbeIdentity share(uint16_t identity, uint32_t count);

  ProbeIdentity(ProbeIdentity&& other) noexcept;
  ProbeIdentity& operator=(ProbeIdentity&& other) noexcept;
  ProbeIdentity(const ProbeIdentity&) = delete;
  ProbeIdentity& operator=(const ProbeIdentity&) = delete;
  ~ProbeIdentity();

  // The tracer's identity: the block's first when taken (the others are it XOR 1 ..
  // size - 1), the caller's own when shared.
  uint16_t first() const { return identity_; }

 private:
  ProbeIdentity(uint16_t identity, uint32_t block, uint32_t size);
  void give_back();

  uint16_t identity_ = 0;
  uint32_t block_ = 0;  // the aligned block marked in use
  uint32_t size_ = 0;   // 0: nothing held
  pid_t holder_ = 0;    // the process whose table holds it
};

}  // namespace qelv::net
