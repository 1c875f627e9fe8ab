#include "spool_paths.h"

#include <gtest/gtest.h>

#include <optional>

#include "scoped_env.h"

namespace velmora::spool {
namespace {

using testing::ScopedEnv;

struct PathCase {
  const char* name;
  std::optional<std::string> data_dir;
  std::optional<std::string> xdg_data_home;
  const char* expected;
};

std::ostream& operator<<(std::ostream& out, const PathCase& c) { return out << c.name; }

const PathCase kCases[] = {
    {"VELMORA_DATA_DIR wins, unchanged", "relative/dir/", "/xdg", "relative/dir/"},
    {"empty VELMORA_DATA_DIR counts as unset", "", "/xdg", "/xdg/Velmora"},
    {"absolute XDG_DATA_HOME", std::nullopt, "/xdg/data/", "/xdg/data/Velmora"},
    {"relative XDG_DATA_HOME is ignored", std::nullopt, "xdg", "/home/u/.local/share/Velmora"},
    {"empty XDG_DATA_HOME is ignored", std::nullopt, "", "/home/u/.local/share/Velmora"},
    {"no XDG_DATA_HOME", std::nullopt, std::nullopt, "/home/u/.local/share/Velmora"},
};

class SpoolPathsTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(SpoolPathsTest, ChoosesTheDataDirectory) {
  const PathCase& c = GetParam();
  const ScopedEnv home("HOME", "/home/u");
  const ScopedEnv data_dir("VELMORA_DATA_DIR", c.data_dir);
  const ScopedEnv xdg("XDG_DATA_HOME", c.xdg_data_home);
  EXPECT_EQ(SpoolPaths::DataDirectory(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, SpoolPathsTest, ::testing::ValuesIn(kCases));

TEST(SpoolPathsEnvironmentTest, ReadsTheEnvironmentOnEveryCall) {
  const ScopedEnv first("VELMORA_DATA_DIR", "/one");
  EXPECT_EQ(SpoolPaths::DataDirectory(), "/one");
  const ScopedEnv second("VELMORA_DATA_DIR", "/two");
  EXPECT_EQ(SpoolPaths::DataDirectory(), "/two");
}

}  // namespace
}  // namespace velmora::spool
