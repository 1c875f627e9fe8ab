#include "hardware_info.h"

#include <gtest/gtest.h>

#include "fixture_tree.h"

namespace sampler {
namespace {

using Families = std::vector<std::string>;

TEST(MetalSupport, ParsesDisplayReports) {
  const struct {
    const char* name;
    std::string report;
    Families families;
    std::optional<std::string> version;
  } cases[] = {
      {"families deduplicated after trimming",
       R"({"SPDisplaysDataType":[{"spdisplays_metalfamily":"X"},)"
       R"({"spdisplays_metalfamily":"  X\t"},{"spdisplays_metalfamily":"Y"}]})",
       {"X", "Y"},
       std::nullopt},
      {"first non-blank version stays",
       R"({"SPDisplaysDataType":[{"spdisplays_metal":"   "},{"spdisplays_metal":"Z"},)"
       R"({"spdisplays_metal":"W"}]})",
       {},
       "Z"},
      {"U+00A0 and CRLF are trimmed",
       "{\"SPDisplaysDataType\":[{\"spdisplays_metalfamily\":\"\xc2\xa0M3\\r\\n\",\r\n"
       "\"spdisplays_metal\":\"\xc2\xa0v3\xe2\x80\x83\"}]}\r\n",
       {"M3"},
       "v3"},
      {"other member types and elements ignored",
       R"({"SPDisplaysDataType":[7,null,{"spdisplays_metalfamily":5,"spdisplays_metal":{}},)"
       R"({"spdisplays_metalfamily":"A","spdisplays_metal":"B"}],"other":1})",
       {"A"},
       "B"},
      {"member is an object", R"({"SPDisplaysDataType":{"spdisplays_metal":"Z"}})", {}, {}},
      {"member missing", R"({"SPDisplays":[]})", {}, {}},
      {"top level is an array", R"([{"SPDisplaysDataType":[]}])", {}, {}},
      {"not JSON", "SPDisplaysDataType: none", {}, {}},
      {"trailing text", R"({"SPDisplaysDataType":[{"spdisplays_metal":"Z"}]} x)", {}, {}},
      {"byte-order mark",
       "\xef\xbb\xbf{\"SPDisplaysDataType\":[{\"spdisplays_metal\":\"Z\"}]}",
       {},
       {}},
      {"empty output", "", {}, {}},
  };
  for (const auto& c : cases) {
    const MetalSupport m = parse_metal_support(c.report);
    EXPECT_EQ(m.families, c.families) << c.name;
    EXPECT_EQ(m.version, c.version) << c.name;
  }
}

TEST(PurgeableVolumes, ParsesDiskListings) {
  using Volumes = std::vector<VolumePurgeable>;
  const struct {
    const char* name;
    std::string listing;
    Volumes volumes;
  } cases[] = {
      {"largest token",
       "   Device Identifier:         disk1s1\n   Purgeable Space: 12 -5 7\n",
       {{"disk1s1", 12}}},
      {"glued numbers add nothing",
       "Device Identifier: disk1s1\nVolume Purgeable Space: 1.2 GB (1200000000 Bytes)\n"
       "purgeable: 5GB\n",
       {}},
      {"signs and range",
       "Device Identifier: d\npurgeable +7 3\npurgeable - 2\n"
       "purgeable 9223372036854775808 3\npurgeable -9223372036854775808\n",
       {{"d", 7}, {"d", 2}, {"d", 3}, {"d", -9223372036854775807 - 1}}},
      {"two lines, one identifier",
       "Device Identifier: a\nPurgeable 1\nPurgeable 2\n",
       {{"a", 1}, {"a", 2}}},
      {"before any identifier", "Purgeable 1\nDevice Identifier: a\nPurgeable 2", {{"a", 2}}},
      {"empty identifier", "Device Identifier:\t\npurgeable 4\n", {{"", 4}}},
      {"identifier replaced",
       "Device Identifier: a\nDevice Identifier: b\npurgeable 1",
       {{"b", 1}}},
      {"lower-case i and capitals",
       "Device identifier: a\nPURGEABLE 1\nDevice Identifier: b\nPURGEABLE 2\n",
       {}},
      {"CRLF lines", "Device Identifier: disk2\r\nPurgeable Space: 99\r\n", {{"disk2", 99}}},
      {"U+00A0 separates tokens",
       "Device Identifier:\xc2\xa0"
       "disk3\xc2\xa0\nPurgeable\xc2\xa0"
       "8",
       {{"disk3", 8}}},
      {"byte-order mark hides the identifier",
       "\xef\xbb\xbf"
       "Device Identifier: a\nPurgeable 1\n",
       {}},
      {"an identifier line can be a purgeable line",
       "Device Identifier: purgeable 5",
       {{"purgeable 5", 5}}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_purgeable_volumes(c.listing), c.volumes) << c.name;
}

TEST(CollectInfo, RunsBothToolsAndIgnoresTheirStatus) {
  testing::FixtureTree tree;
  ToolPaths tools;
  tools.system_profiler =
      tree.script("system_profiler",
                  "[ \"$1 $2\" = 'SPDisplaysDataType -json' ] || exit 1\n"
                  "read line && exit 3  # standard input is the null device\n"
                  "echo 'noise' >&2\n"
                  "echo '{\"SPDisplaysDataType\":[{\"spdisplays_metal\":\"m\"}]}'\nexit 4\n")
          .string();
  tools.diskutil = tree.script("diskutil",
                               "[ \"$1 $2\" = 'info -all' ] || exit 1\n"
                               "printf 'Device Identifier: disk0\\nPurgeable 3\\n'\nexit 1\n")
                       .string();
  Info info = collect_info(tools);
  EXPECT_EQ(info.MetalVersion, "m");
  EXPECT_EQ(info.VolumePurgeable, (std::vector<VolumePurgeable>{{"disk0", 3}}));

  // One tool missing, the other writing invalid UTF-8: both parts empty.
  tools.system_profiler = tree.path("absent").string();
  tools.diskutil =
      tree.script("diskutil2", "printf 'Device Identifier: d\\377\\nPurgeable 3\\n'\n").string();
  EXPECT_EQ(collect_info(tools), Info{});

  // A display report that is JSON apart from an invalid byte gives nothing either.
  tools.system_profiler =
      tree.script("profiler2",
                  "printf '{\"SPDisplaysDataType\":[{\"spdisplays_metal\":\"\\377\"}]}'\n")
          .string();
  EXPECT_EQ(read_metal_support(tools).version, std::nullopt);
  tools.system_profiler =
      tree.script("profiler3",
                  "printf '{\"SPDisplaysDataType\":[{\"spdisplays_metal\":\"\\303\\251\"}]}'\n")
          .string();
  EXPECT_EQ(read_metal_support(tools).version, "\xc3\xa9");
}

}  // namespace
}  // namespace sampler
