/*
 * Exercises store_mode_settings on local records, without starting a run. The first test carries
 * one record through the four modes and checks the stored fields; the second walks the length
 * limit of the folder name and checks that a refusal leaves the defaults in place.
 */
#include "storage/storage_options.h"

#include <gtest/gtest.h>

#include <string>

namespace qelv::storage {
namespace {

TEST(StoreModeSettings, EachModeStoresItsOwnFieldsWhateverCameBefore) {
  struct Case {
    int sequential, write;
    uint64_t block, depth;
    double read_fraction;
    char pattern;
  };
  const Case cases[] = {
      {1, 1, 4'194'304, 8, 0.0, 's'},
      {0, 0, 4'096, 1, 1.0, 'r'},
      {1, 0, 4'194'304, 8, 1.0, 's'},
      {0, 1, 4'096, 1, 0.0, 'r'},
  };
  // The record is reused for every case and starts with a wrong size and alignment, so a field
  // that some mode failed to store would still show the earlier value.
  StorageOptions o;
  o.qwFileSize = 7;
  o.qwAlign = 3;
  for (const Case& c : cases) {
    ASSERT_TRUE(store_mode_settings(o, c.sequential, c.write, "/tmp/x"));
    SCOPED_TRACE(testing::Message() << "sequential " << c.sequential << " write " << c.write);
    EXPECT_EQ(o.qwBlockSize, c.block);
    EXPECT_EQ(o.qwQueueDepth, c.depth);
    EXPECT_EQ(o.dblReadFraction, c.read_fraction);
    EXPECT_EQ(o.chPattern, c.pattern);
    EXPECT_EQ(o.qwFileSize, 1'048'576u);
    EXPECT_EQ(o.qwSeconds, 5u);
    EXPECT_EQ(o.qwAlign, 4'096u);
    EXPECT_EQ(o.dwPrewrite, 1);
    EXPECT_STREQ(o.szPath, "/tmp/x");
  }
  // The general-load fields keep their defaults.
  EXPECT_EQ(o.qwThreads, 1u);
  EXPECT_EQ(o.qwBufferSize, 1'048'576u);
  EXPECT_EQ(o.chBlockDist, 'f');
  EXPECT_EQ(o.chQueueDist, 'f');
  EXPECT_EQ(o.dwCache, 0);
  EXPECT_EQ(o.dwReplay, 0);
}

TEST(StoreModeSettings, RefusesFoldersWithoutARoomyScratchPath) {
  // "/" + "velmora.deleteme" adds 17 bytes, and the path needs its NUL.
  const std::string fits(1000 - 17 - 1, 'd');
  // With 982 characters the path is 982 + 17 = 999 and fits in 1000 with its NUL; one more makes
  // 1000, which is refused.
  const std::string too_long(fits.size() + 1, 'd');
  StorageOptions o;
  EXPECT_TRUE(store_mode_settings(o, 0, 0, fits.c_str()));
  EXPECT_EQ(std::string(o.szPath), fits);
  for (const char* refused : {static_cast<const char*>(nullptr), "", too_long.c_str()}) {
    StorageOptions untouched;
    EXPECT_FALSE(store_mode_settings(untouched, 1, 1, refused));
    EXPECT_STREQ(untouched.szPath, "/Volumes/disk0");
    EXPECT_EQ(untouched.qwBlockSize, 8'192u);
  }
}

}  // namespace
}  // namespace qelv::storage
