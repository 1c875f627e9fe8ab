/*
 * Runs the argument check over a table of accepted and refused texts. The refused ones include
 * near misses of the options, such as another letter case or an attached value, as well as
 * separators, quotes and bytes outside ASCII.
 */
#include "bin/argument_whitelist.h"

#include <gtest/gtest.h>

#include <string>

namespace push_runner {
namespace {

TEST(IsAcceptedArgument, FollowsTheWhitelist) {
  struct Case {
    std::string argument;
    bool accepted;
  };
  // The NUL case gives its length, 3 + 1 + 4 = 8 bytes; built from the literal alone, the string
  // would stop at "nul", which is accepted.
  const Case cases[] = {
      {"collector-push", true},
      {"--revision", true},
      {"--config-id", true},
      {"--action-id", true},
      {"42", true},
      {"cfg_7", true},
      {"a.b-c", true},
      {"_ok", true},
      {"Z", true},
      {"", false},
      {"--Revision", false},
      {"--revision=42", false},
      {"--revision=1", false},
      {"--other", false},
      {"-x", false},
      {"-", false},
      {".hidden", false},
      {"two words", false},
      {"a/b", false},
      {"a:b", false},
      {"a=b", false},
      {"'quoted'", false},
      {"\"quoted\"", false},
      {"tab\there", false},
      {"caf\xC3\xA9", false},        // non-ASCII letter
      {"\xC3\xA9t\xC3\xA9", false},  // non-ASCII first character
      {"bad\xFF", false},            // not UTF-8 at all
      {std::string("nul\0byte", 8), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_accepted_argument(c.argument), c.accepted) << "'" << c.argument << "'";
  }
}

}  // namespace
}  // namespace push_runner
