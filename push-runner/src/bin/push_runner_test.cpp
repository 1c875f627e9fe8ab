/*
 * Checks two helpers of the launcher without starting a process: the cut of a resolved path at its
 * outermost bundle, and the argument vector handed to the tool.
 */
#include "bin/push_runner.h"

#include <gtest/gtest.h>

#include <cstring>

namespace push_runner {
namespace {

TEST(SignatureCheckPath, CutsAtTheFirstBundle) {
  struct Case {
    const char* resolved;
    const char* checked;
  };
  // The cut needs ".app" directly followed by a slash, so X.apple does not count. In
  // "/opt/X.app.app/tool" the match starts at 10, and 10 + 4 keeps the first 14 characters.
  const Case cases[] = {
      {"/Applications/Example.app/Contents/MacOS/collector", "/Applications/Example.app"},
      {"/usr/local/bin/collector", "/usr/local/bin/collector"},
      {"/opt/Outer.app/Contents/Inner.app/Contents/MacOS/tool", "/opt/Outer.app"},
      {"/opt/X.apple/tool", "/opt/X.apple/tool"},
      {"/opt/X.apple/Y.app/tool", "/opt/X.apple/Y.app"},
      {"/opt/X.app.app/tool", "/opt/X.app.app"},
      {"/opt/X.app", "/opt/X.app"},
      {"/.app/tool", "/.app"},
  };
  for (const Case& c : cases) EXPECT_EQ(signature_check_path(c.resolved), c.checked);
}

TEST(ToolArgv, EndsWithANullEntryAndRefusesNulBytes) {
  std::optional<ToolArgv> argv = ToolArgv::build({"./tool", "collector-push", "--revision"});
  ASSERT_TRUE(argv.has_value());
  ASSERT_EQ(argv->size(), 3u);
  EXPECT_STREQ(argv->data()[0], "./tool");
  EXPECT_STREQ(argv->data()[2], "--revision");
  EXPECT_EQ(argv->data()[3], nullptr);

  // The explicit length 3 keeps the NUL and the "b" in the element.
  EXPECT_FALSE(ToolArgv::build({"./tool", std::string("a\0b", 3)}).has_value());
}

}  // namespace
}  // namespace push_runner
