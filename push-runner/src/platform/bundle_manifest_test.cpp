/*
 * Tests the manifest text against files written to a temporary directory: order and exclusions,
 * the file hashed through its descriptor, and the contents that give no manifest. File contents
 * are just "" or "abc", so two known digests are enough to spell out the expected text.
 */
#include "platform/bundle_manifest.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/signing_fixture.h"

namespace {

using push_runner::testing::OpenForReading;
using push_runner::testing::TempDir;
using push_runner::testing::write_file;

constexpr char kEmptySha[] = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
constexpr char kAbcSha[] = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

TEST(BundleManifest, ListsEveryFileSortedByPathBytesWithoutTheSignature) {
  TempDir dir;
  write_file(dir / "X.app/b/tool", "abc");
  // Byte order puts "B" (0x42) before "a" (0x61), and "a-b" before "a/z" because '-' is 0x2D and
  // '/' is 0x2F. Sorting by path component would swap the last two.
  write_file(dir / "X.app/B", "");
  write_file(dir / "X.app/a-b", "abc");
  write_file(dir / "X.app/a/z", "");
  write_file(dir / "X.app/.signature.p7s", "not hashed");
  write_file(dir / "X.app/b/.signature.p7s", "");  // only the root's is left out

  const std::string expected = std::string(kEmptySha) + "  B\n" + kAbcSha + "  a-b\n" + kEmptySha +
                               "  a/z\n" + kEmptySha + "  b/.signature.p7s\n" + kAbcSha +
                               "  b/tool\n";
  EXPECT_EQ(bundle_manifest(dir / "X.app"), expected);
}

TEST(BundleManifest, HashesTheOpenedFileThroughItsDescriptorAndRequiresItsName) {
  TempDir dir;
  write_file(dir / "X.app/bin/tool", "abc");
  write_file(dir / "empty", "");
  const OpenForReading empty(dir / "empty");
  EXPECT_EQ(bundle_manifest(dir / "X.app", nullptr), std::string(kAbcSha) + "  bin/tool\n");
  // The name in the bundle holds "abc" while the descriptor is an empty file, so the digest shows
  // which was read.
  const OpenedFile as_tool{empty.fd(), "bin/tool"};
  EXPECT_EQ(bundle_manifest(dir / "X.app", &as_tool), std::string(kEmptySha) + "  bin/tool\n");
  const OpenedFile as_absent{empty.fd(), "bin/other"};
  EXPECT_EQ(bundle_manifest(dir / "X.app", &as_absent), std::nullopt);
}

TEST(BundleManifest, RefusesWhatCannotBeSealed) {
  TempDir dir;
  write_file(dir / "link.app/tool", "abc");
  // The target is a regular file in the same bundle, yet the link is refused.
  ASSERT_EQ(symlink("tool", (dir / "link.app/alias").c_str()), 0);
  EXPECT_EQ(bundle_manifest(dir / "link.app"), std::nullopt);

  write_file(dir / "newline.app/two\nlines", "abc");
  EXPECT_EQ(bundle_manifest(dir / "newline.app"), std::nullopt);

  EXPECT_EQ(bundle_manifest(dir / "missing.app"), std::nullopt);
}

}  // namespace
