#include "platform/code_signature.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "tests/signing_fixture.h"

namespace {

using push_runner::testing::pki_file;
using push_runner::testing::sign;
using push_runner::testing::TempDir;
using push_runner::testing::test_team;
using push_runner::testing::write_file;

void flip_byte(const std::string& path, std::streamoff at) {
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  file.seekg(at);
  const char c = static_cast<char>(file.get());
  file.seekp(at);
  file.put(static_cast<char>(c ^ 0x01));
}

// A tool at dir/tool, or a bundle at dir/Tool.app; returns the path to check.
std::string make_tool(const TempDir& dir) {
  write_file(dir / "tool", "#!/bin/sh\necho collector\n", 0755);
  return dir / "tool";
}
std::string make_bundle(const TempDir& dir) {
  write_file(dir / "Tool.app/Contents/MacOS/tool", "#!/bin/sh\necho collector\n", 0755);
  write_file(dir / "Tool.app/Contents/Info.plist", "<plist/>\n");
  return dir / "Tool.app";
}

TEST(CheckCodeSignature, AcceptsOnlyIntactCodeSignedForTheTeamUnderTheAnchor) {
  struct Case {
    const char* name;
    std::function<std::string(const TempDir&)> make;  // returns the path to check
    OSStatus expected;
  };
  const Case cases[] = {
      {"tool signed for the team",
       [](const TempDir& d) {
         const std::string p = make_tool(d);
         sign(p, "team");
         return p;
       },
       kCodeSigningOk},
      {"bundle signed for the team",
       [](const TempDir& d) {
         const std::string p = make_bundle(d);
         sign(p, "team");
         return p;
       },
       kCodeSigningOk},
      {"leaf under an intermediate carried in the signature",
       [](const TempDir& d) {
         const std::string p = make_tool(d);
         sign(p, "chained-team", "intermediate.pem");
         return p;
       },
       kCodeSigningOk},
      {"leaf under an intermediate the signature lacks",
       [](const TempDir& d) {
         const std::string p = make_tool(d);
         sign(p, "chained-team");
         return p;
       },
       kCodeSigningSignatureInvalid},
      {"another team under the anchor",
       [](const TempDir& d) {
         const std::string p = make_bundle(d);
         sign(p, "other-team");
         return p;
       },
       kCodeSigningRequirementFailed},
      {"the team's name under an anchor nobody trusts",
       [](const TempDir& d) {
         const std::string p = make_tool(d);
         sign(p, "stranger-team");
         return p;
       },
       kCodeSigningSignatureInvalid},
      {"unsigned tool", [](const TempDir& d) { return make_tool(d); }, kCodeSigningUnsigned},
      {"unsigned bundle", [](const TempDir& d) { return make_bundle(d); }, kCodeSigningUnsigned},
      {"one byte of the tool changed",
       [](const TempDir& d) {
         const std::string p = make_tool(d);
         sign(p, "team");
         flip_byte(p, 12);
         return p;
       },
       kCodeSigningSignatureInvalid},
      {"signature garbled",
       [](const TempDir& d) {
         const std::string p = make_tool(d);
         sign(p, "team");
         flip_byte(p + ".p7s", 40);
         return p;
       },
       kCodeSigningSignatureInvalid},
      {"signature of another tool",
       [](const TempDir& d) {
         write_file(d / "other", "#!/bin/sh\necho other\n", 0755);
         sign(d / "other", "team");
         const std::string p = make_tool(d);
         std::filesystem::rename(d / "other.p7s", p + ".p7s");
         return p;
       },
       kCodeSigningSignatureInvalid},
      {"file added to a signed bundle",
       [](const TempDir& d) {
         const std::string p = make_bundle(d);
         sign(p, "team");
         write_file(p + "/Contents/MacOS/helper", "", 0755);
         return p;
       },
       kCodeSigningSignatureInvalid},
      {"file changed in a signed bundle",
       [](const TempDir& d) {
         const std::string p = make_bundle(d);
         sign(p, "team");
         flip_byte(p + "/Contents/Info.plist", 2);
         return p;
       },
       kCodeSigningSignatureInvalid},
      {"file removed from a signed bundle",
       [](const TempDir& d) {
         const std::string p = make_bundle(d);
         sign(p, "team");
         std::filesystem::remove(p + "/Contents/Info.plist");
         return p;
       },
       kCodeSigningSignatureInvalid},
      {"nothing at the path", [](const TempDir& d) { return d / "missing"; },
       kCodeSigningCodeNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = c.make(dir);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    EXPECT_EQ(check_code_signature(path, test_team(), pki_file("anchor.pem")), c.expected);
  }
}

TEST(CheckCodeSignature, RequiresTheAnchorFromTheSetting) {
  TempDir dir;
  const std::string tool = make_tool(dir);
  sign(tool, "stranger-team");
  EXPECT_EQ(check_code_signature(tool, test_team(), pki_file("stranger.pem")), kCodeSigningOk);
  EXPECT_EQ(check_code_signature(tool, test_team(), dir / "no-anchor.pem"),
            kCodeSigningAnchorUnavailable);
}

}  // namespace
