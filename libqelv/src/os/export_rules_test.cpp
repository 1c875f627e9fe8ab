/*
 * Checks the argument rules with tables of inputs and expected results, at the limits, next to
 * them and at the largest integer values.
 */
#include "os/export_rules.h"

#include <gtest/gtest.h>

namespace qelv::os {
namespace {

TEST(ClampSpawnArguments, KeepsEachArgumentInItsRange) {
  struct Case {
    SpawnArguments given, expected;
  };
  // Zero is raised to 1 only for count and concurrency; memory_mib and env_vars have no lower
  // limit. The rows with 999 and 1000 show that a limit itself is still accepted unchanged.
  const Case cases[] = {
      {{0, 0, 0, 0}, {1, 0, 0, 1}},
      {{5000, 1024, 500, 64}, {1000, 256, 100, 32}},
      {{999, 255, 99, 31}, {999, 255, 99, 31}},
      {{1000, 256, 100, 32}, {1000, 256, 100, 32}},
      {{1, 1, 1, 1}, {1, 1, 1, 1}},
      {{UINT64_MAX, UINT64_MAX, UINT64_MAX, UINT64_MAX}, {1000, 256, 100, 32}},
  };
  for (const Case& c : cases) {
    const SpawnArguments& g = c.given;
    const SpawnArguments got =
        clamp_spawn_arguments(g.count, g.memory_mib, g.env_vars, g.concurrency);
    EXPECT_EQ(got, c.expected) << g.count << " " << g.memory_mib << " " << g.env_vars << " "
                               << g.concurrency;
  }
}

TEST(Selectors, MapToTheirKindAndFallBackBeyondTheTable) {
  struct Case {
    uint32_t selector;
    FileKind::Tag file_kind;
    ContentKind content;
  };
  // One selector is read through both tables, which end at different places: 5 and 6 still name a
  // file kind but already fall back to Text as content, and 7 is the first to fall back in both.
  const Case cases[] = {
      {0, FileKind::None, ContentKind::Zeroes}, {1, FileKind::Txt, ContentKind::BytePattern},
      {2, FileKind::Exe, ContentKind::Text},    {3, FileKind::Dll, ContentKind::MzPattern},
      {4, FileKind::Bin, ContentKind::Empty},   {5, FileKind::Tmp, ContentKind::Text},
      {6, FileKind::Log, ContentKind::Text},    {7, FileKind::Txt, ContentKind::Text},
      {9, FileKind::Txt, ContentKind::Text},    {UINT32_MAX, FileKind::Txt, ContentKind::Text},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(file_kind_from_selector(c.selector), (FileKind{c.file_kind, {}})) << c.selector;
    EXPECT_EQ(content_kind_from_selector(c.selector), c.content) << c.selector;
  }
}

}  // namespace
}  // namespace qelv::os
