/*
 * Tests check_code_signature on tools and bundles signed by the fixture with different
 * certificates. The first table signs fresh code, tampers with it and expects a status; the second
 * separates the opened file from the one its name leads to. A test between them changes only the
 * anchor. The helpers make the same small tool or bundle each time, so a row differs from a
 * passing one just in what it lists.
 */
#include "platform/code_signature.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "tests/signing_fixture.h"

namespace {

using push_runner::testing::OpenForReading;
using push_runner::testing::pki_file;
using push_runner::testing::sign;
using push_runner::testing::TempDir;
using push_runner::testing::test_team;
using push_runner::testing::write_file;

// Changes one byte in place and keeps the length. Flipping the lowest bit always gives a different
// value: at offset 12 of the tool, the 'h' of "echo" becomes 'i'.
void flip_byte(const std::string& path, std::streamoff at) {
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  file.seekg(at);
  const char c = static_cast<char>(file.get());
  // get() moved the position on by one, so it is set back before the write.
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
// Relative to the bundle root and spelled as in the manifest, because bundle_manifest compares it
// with its own entries byte for byte.
constexpr char kToolInBundle[] = "Contents/MacOS/tool";

// Checks the code with its executable opened by name, as the launcher opens it.
OSStatus check(const std::string& code, bool bundle, const std::string& anchor) {
  const OpenForReading executable(bundle ? code + "/" + kToolInBundle : code);
  return check_code_signature(code, {executable.fd(), bundle ? kToolInBundle : ""}, test_team(),
                              anchor);
}

TEST(CheckCodeSignature, AcceptsOnlyIntactCodeSignedForTheTeamUnderTheAnchor) {
  using Tamper = std::function<void(const TempDir&, const std::string& code)>;
  // Does nothing, but must be a real function: the loop calls tamper for each row, and an empty
  // std::function would throw.
  const Tamper untouched = [](const TempDir&, const std::string&) {};
  struct Case {
    const char* name;
    bool bundle;
    const char* signer;  // nullptr: left unsigned
    const char* chain;   // carried inside the signature
    Tamper tamper;
    OSStatus expected;
  };
  // Two kinds of refusal are kept apart. A missing intermediate or an unknown anchor makes
  // CMS_verify fail, giving kCodeSigningSignatureInvalid; another team or the wrong key usage
  // passes that stage and fails on the leaf, giving kCodeSigningRequirementFailed.
  const Case cases[] = {
      {"tool signed for the team", false, "team", "", untouched, kCodeSigningOk},
      {"bundle signed for the team", true, "team", "", untouched, kCodeSigningOk},
      {"leaf under an intermediate carried in the signature", false, "chained-team",
       "intermediate.pem", untouched, kCodeSigningOk},
      {"leaf under an intermediate the signature lacks", false, "chained-team", "", untouched,
       kCodeSigningSignatureInvalid},
      {"another team under the anchor", true, "other-team", "", untouched,
       kCodeSigningRequirementFailed},
      {"the team's e-mail certificate under the anchor", false, "email-team", "", untouched,
       kCodeSigningRequirementFailed},
      {"the team's certificate with no extended key usage", true, "no-usage-team", "", untouched,
       kCodeSigningRequirementFailed},
      {"the team's name under an anchor nobody trusts", false, "stranger-team", "", untouched,
       kCodeSigningSignatureInvalid},
      {"unsigned tool", false, nullptr, "", untouched, kCodeSigningUnsigned},
      {"unsigned bundle", true, nullptr, "", untouched, kCodeSigningUnsigned},
      {"one byte of the tool changed", false, "team", "",
       [](const TempDir&, const std::string& code) { flip_byte(code, 12); },
       kCodeSigningSignatureInvalid},
      {"signature garbled", false, "team", "",
       [](const TempDir&, const std::string& code) { flip_byte(code + ".p7s", 40); },
       kCodeSigningSignatureInvalid},
      {"signature of another tool", false, "team", "",
       [](const TempDir& d, const std::string& code) {
         write_file(d / "other", "#!/bin/sh\necho other\n", 0755);
         sign(d / "other", "team");
         // Replaces the tool's own signature with one that is sound and by the right team, but
         // covers other bytes.
         std::filesystem::rename(d / "other.p7s", code + ".p7s");
       },
       kCodeSigningSignatureInvalid},
      {"file added to a signed bundle", true, "team", "",
       [](const TempDir&, const std::string& code) {
         // The file is empty, yet its name adds a line to the manifest, and that is enough to
         // break the signature.
         write_file(code + "/Contents/MacOS/helper", "", 0755);
       },
       kCodeSigningSignatureInvalid},
      {"file changed in a signed bundle", true, "team", "",
       [](const TempDir&, const std::string& code) { flip_byte(code + "/Contents/Info.plist", 2); },
       kCodeSigningSignatureInvalid},
      {"file removed from a signed bundle", true, "team", "",
       [](const TempDir&, const std::string& code) {
         std::filesystem::remove(code + "/Contents/Info.plist");
       },
       kCodeSigningSignatureInvalid},
      {"nothing at the path", false, "team", "",
       [](const TempDir&, const std::string& code) { std::filesystem::remove(code); },
       kCodeSigningCodeNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new directory for each row, so that no tampering carries over to the next.
    TempDir dir;
    const std::string code = c.bundle ? make_bundle(dir) : make_tool(dir);
    // Signing comes before tampering; the other way round the signature would cover the changed
    // code.
    if (c.signer != nullptr) sign(code, c.signer, c.chain);
    c.tamper(dir, code);
    // A fatal assertion in a helper only leaves that helper, so the test stops here instead of
    // checking code that was not set up.
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    EXPECT_EQ(check(code, c.bundle, pki_file("anchor.pem")), c.expected);
  }
}

TEST(CheckCodeSignature, RequiresTheAnchorFromTheSetting) {
  TempDir dir;
  const std::string tool = make_tool(dir);
  sign(tool, "stranger-team");
  // The first table refuses this signer under anchor.pem; here its own anchor is passed and the
  // same kind of signature is accepted.
  EXPECT_EQ(check(tool, false, pki_file("stranger.pem")), kCodeSigningOk);
  // The tool is still signed, so the check gets as far as loading the anchor and reports that as
  // the cause.
  EXPECT_EQ(check(tool, false, dir / "no-anchor.pem"), kCodeSigningAnchorUnavailable);
}

// The launcher starts the descriptor it checked, so the check must answer for the bytes
// behind that descriptor, whatever the path names by the time it looks.
TEST(CheckCodeSignature, AnswersForTheOpenExecutableNotForItsName) {
  struct Case {
    const char* name;
    bool bundle;
    const char* opened;        // in the test directory, opened before anything is moved
    const char* path_in_code;  // as the launcher passes it
    const char* moved_over;    // then renamed over the opened file's name (or nullptr)
    OSStatus expected;
  };
  // The signature is found through the code path and the bytes through the descriptor. For a tool,
  // an unsigned file opened beside the signed one is thus held against tool.p7s and fails. In a
  // bundle, opening Info.plist as the tool puts the plist's digest on the tool's line, so the
  // manifest no longer matches. A directory as the executable skips that substitution, and the
  // intact bundle passes.
  const Case cases[] = {
      {"an unsigned file opened, the signed tool at the name", false, "unsigned", "", nullptr,
       kCodeSigningSignatureInvalid},
      {"the signed tool opened, then an unsigned file put at its name", false, "tool", "",
       "unsigned", kCodeSigningOk},
      {"an unsigned file opened as the bundle's tool", true, "unsigned", kToolInBundle, nullptr,
       kCodeSigningSignatureInvalid},
      {"another sealed file of the bundle opened as its tool", true, "Tool.app/Contents/Info.plist",
       kToolInBundle, nullptr, kCodeSigningSignatureInvalid},
      {"the bundle's tool opened, then an unsigned file put at its name", true,
       "Tool.app/Contents/MacOS/tool", kToolInBundle, "unsigned", kCodeSigningOk},
      {"the bundle's tool opened under a name the bundle does not have", true,
       "Tool.app/Contents/MacOS/tool", "Contents/MacOS/absent", nullptr,
       kCodeSigningContentsInvalid},
      {"the bundle's own directory opened: nothing of it can start", true, "Tool.app", "", nullptr,
       kCodeSigningOk},
      {"a pipe opened", false, "pipe", "", nullptr, kCodeSigningCodeNotFound},
      {"nothing opened", false, "nothing", "", nullptr, kCodeSigningCodeNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string code = c.bundle ? make_bundle(dir) : make_tool(dir);
    sign(code, "team");
    // This file and the pipe lie beside the bundle, not in it, so they leave its manifest as it
    // was signed.
    write_file(dir / "unsigned", "#!/bin/sh\necho unsigned\n", 0755);
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
    const OpenForReading executable(dir / c.opened);
    // Renaming over the name does not touch the open descriptor, which still refers to the file
    // opened above. The order matters: opened after the rename, it would be the unsigned file.
    if (c.moved_over != nullptr) std::filesystem::rename(dir / c.moved_over, dir / c.opened);
    EXPECT_EQ(check_code_signature(code, {executable.fd(), c.path_in_code}, test_team(),
                                   pki_file("anchor.pem")),
              c.expected);
  }
}

}  // namespace
