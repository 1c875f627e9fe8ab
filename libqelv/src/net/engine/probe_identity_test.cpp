#include "net/engine/probe_identity.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <vector>

namespace qelv::net {
namespace {

constexpr uint32_t kBlock = 512;
constexpr std::size_t kBlocksAboveTheLowest = (65536 - kLowestIdentity) / kBlock;

// Every block of `kBlock` identities that is free, taken; what take() then gives.
std::vector<ProbeIdentity> take_all_blocks() {
  std::vector<ProbeIdentity> taken;
  while (auto block = ProbeIdentity::take(kBlock)) taken.push_back(std::move(*block));
  return taken;
}

TEST(ProbeIdentity, BlocksAreDistinctAlignedAndAboveTheWellKnownPorts) {
  const auto taken = take_all_blocks();
  EXPECT_EQ(taken.size(), kBlocksAboveTheLowest);
  std::set<uint16_t> firsts;
  for (const ProbeIdentity& block : taken) {
    EXPECT_GE(block.first(), kLowestIdentity);
    EXPECT_EQ(block.first() % kBlock, 0u);
    firsts.insert(block.first());
  }
  EXPECT_EQ(firsts.size(), taken.size());
}

// The walk starts where it did before, so a take right after a give-back returns the
// same identity unless something else holds it meanwhile.
TEST(ProbeIdentity, ACallersOwnIdentityIsSkippedWhileAnyoneSharesIt) {
  uint16_t first = 0;
  { first = ProbeIdentity::take(1)->first(); }
  {
    const auto again = ProbeIdentity::take(1);
    ASSERT_EQ(again->first(), first);
  }
  auto shared = std::make_optional(ProbeIdentity::share(first, 1));
  auto twice = std::make_optional(ProbeIdentity::share(first, 1));
  EXPECT_EQ(shared->first(), first);
  EXPECT_NE(ProbeIdentity::take(1)->first(), first);
  shared.reset();  // one holder left
  EXPECT_NE(ProbeIdentity::take(1)->first(), first);
  twice.reset();
  EXPECT_EQ(ProbeIdentity::take(1)->first(), first);
}

// A configured identity inside a block that Dublin's flows would take, and one whose own
// flows (its identity XOR the flow numbers) reach into such a block.
TEST(ProbeIdentity, NoBlockTakenOverlapsTheFlowsOfASharedIdentity) {
  struct Case {
    uint16_t offset;  // from the block's first identity
    uint32_t flows;
  };
  for (const Case c : {Case{37, 1}, Case{63, 1}, Case{0, 1}, Case{5, 2}, Case{64 + 3, 128}}) {
    uint16_t block = 0;
    { block = ProbeIdentity::take(64)->first(); }
    const uint16_t configured = static_cast<uint16_t>(block + c.offset);
    const ProbeIdentity shared = ProbeIdentity::share(configured, c.flows);
    const auto taken = ProbeIdentity::take(64);
    ASSERT_TRUE(taken);
    for (uint32_t flow = 0; flow < c.flows; ++flow) {
      const uint32_t identity = configured ^ flow;
      EXPECT_FALSE(identity >= taken->first() && identity < taken->first() + 64u)
          << "identity " << identity << " in block " << taken->first();
    }
  }
}

// Sharing counts holders: a configured identity whose flows cover a live block, once
// released, leaves the block still held by its tracer.
TEST(ProbeIdentity, ReleasingASharedIdentityLeavesABlockTakenOverIt) {
  auto held = ProbeIdentity::take(64);
  ASSERT_TRUE(held);
  const uint16_t block = held->first();
  { const ProbeIdentity shared = ProbeIdentity::share(static_cast<uint16_t>(block + 9), 64); }
  auto taken = take_all_blocks();
  for (const ProbeIdentity& other : taken)
    EXPECT_FALSE(block >= other.first() && block < other.first() + kBlock) << other.first();
}

// A forked child has none of its parent's tracers running: every block is its to take,
// and the identities it inherited, destroyed in it, free none of its own.
TEST(ProbeIdentity, AForkedChildStartsWithAnEmptyTableOfItsOwn) {
  auto parents = std::make_optional(std::vector<ProbeIdentity>{});
  for (int i = 0; i < 20; ++i) parents->push_back(std::move(*ProbeIdentity::take(kBlock)));
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const auto own = take_all_blocks();
    parents.reset();
    const bool ok = own.size() == kBlocksAboveTheLowest && !ProbeIdentity::take(kBlock);
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // The parent's table is untouched by the child.
  EXPECT_EQ(take_all_blocks().size(), kBlocksAboveTheLowest - 20);
}

}  // namespace
}  // namespace qelv::net
