/*
 * Tests the team pin text and verify_static_path, first against scripted calls and then against
 * the system's. ScriptedCalls fails at one chosen step, logs the calls by name and tracks which of
 * its objects are still alive. The table test compares that log with the expected prefix of the
 * full sequence and expects nothing left alive. The last test signs a real file and lets the
 * default calls judge it.
 */
#include "bin/seccode.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "tests/signing_fixture.h"

namespace push_runner {
namespace {

// The order follows the calls, with kNone last: the table test uses fail_at > Step::kUrl to mean
// that the static code was asked for, which holds for kStaticCode, kValidity and kNone.
enum class Step { kString, kRequirement, kUrl, kStaticCode, kValidity, kNone };

// Scripted framework calls: each creating step succeeds unless the script fails it,
// either with a status or (where the call has one) with status 0 and no object. Records
// every call in order and which objects are still alive.
class ScriptedCalls final : public CodeSigningCalls {
 public:
  Step fail_at = Step::kNone;
  // Read only at kRequirement and kStaticCode, the creating calls that return a status besides the
  // object.
  bool fail_with_null_only = false;
  std::vector<std::string> calls;
  std::string url_path;
  std::string requirement_text;
  OpenedFile executable_seen;
  // Updated with &= alone, so one wrong argument in a run keeps it false to the end.
  bool arguments_as_expected = true;

  // Counts the objects not yet released. keep() enters each object in both maps, so live_.at()
  // finds each key of names_.
  size_t alive() const {
    size_t n = 0;
    for (const auto& [object, name] : names_) n += live_.at(object) ? 1 : 0;
    return n;
  }

  CFStringRef StringCreateWithCString(CFAllocatorRef allocator, const char* c_str,
                                      CFStringEncoding encoding) override {
    calls.push_back("CFStringCreateWithCString");
    arguments_as_expected &= allocator == kCFAllocatorDefault && encoding == 0x08000100;
    // Recorded before the scripted failure, so the test can compare the text in the kString case
    // as well.
    requirement_text = c_str;
    if (fail_at == Step::kString) return nullptr;
    return keep(std::make_unique<CFString>(c_str), "string");
  }
  OSStatus RequirementCreateWithString(CFStringRef text, SecCSFlags flags,
                                       SecRequirementRef* requirement) override {
    calls.push_back("SecRequirementCreateWithString");
    arguments_as_expected &= flags == 0 && is_alive(text);
    // The out parameter is left alone on failure, so the caller still sees the null it started
    // with; with fail_with_null_only that null is the only sign of trouble.
    if (fail_at == Step::kRequirement) return fail_with_null_only ? 0 : -1;
    *requirement = keep(std::make_unique<SecRequirement>("TEAM"), "requirement");
    return 0;
  }
  CFURLRef URLCreateFromFileSystemRepresentation(CFAllocatorRef allocator, const UInt8* buffer,
                                                 CFIndex length, Boolean is_directory) override {
    calls.push_back("CFURLCreateFromFileSystemRepresentation");
    arguments_as_expected &= allocator == kCFAllocatorDefault && !is_directory;
    // Takes exactly the bytes the length covers, so a caller that passed too long a length would
    // show up in url_path.
    url_path.assign(reinterpret_cast<const char*>(buffer), static_cast<size_t>(length));
    if (fail_at == Step::kUrl) return nullptr;
    return keep(std::make_unique<CFURL>(url_path, false), "url");
  }
  OSStatus StaticCodeCreateWithPathAndExecutable(CFURLRef path, const OpenedFile& executable,
                                                 SecCSFlags flags,
                                                 SecStaticCodeRef* code) override {
    calls.push_back("SecStaticCodeCreateWithPathAndExecutable");
    arguments_as_expected &= flags == 0 && is_alive(path);
    executable_seen = executable;
    if (fail_at == Step::kStaticCode) return fail_with_null_only ? 0 : -3;
    *code = keep(std::make_unique<SecStaticCode>(url_path, executable), "code");
    return 0;
  }
  OSStatus StaticCodeCheckValidity(SecStaticCodeRef code, SecCSFlags flags,
                                   SecRequirementRef requirement) override {
    calls.push_back("SecStaticCodeCheckValidity");
    arguments_as_expected &= flags == 0 && is_alive(code) && is_alive(requirement);
    return fail_at == Step::kValidity ? -7 : 0;
  }
  void Release(CFTypeRef object) override {
    const auto name = names_.find(object);
    // A double release, or one of an object keep() never saw, becomes a log entry that matches no
    // expected list, so the test fails with a readable message instead of corrupting memory.
    if (name == names_.end() || !live_[object]) {
      calls.push_back("CFRelease(unknown or released object)");
      return;
    }
    live_[object] = false;
    calls.push_back("CFRelease(" + name->second + ")");
  }

 private:
  // Stores the object and returns its address as the handle. The raw pointer is taken before the
  // move, since object is null afterwards.
  template <class T>
  const T* keep(std::unique_ptr<T> object, std::string name) {
    const T* raw = object.get();
    names_[raw] = std::move(name);
    live_[raw] = true;
    objects_.push_back(std::move(object));
    return raw;
  }
  bool is_alive(CFTypeRef object) const {
    const auto it = live_.find(object);
    return it != live_.end() && it->second;
  }

  // Owns the objects until the fake is destroyed, released or not. No address is therefore reused
  // within a run, and a released handle can still be looked up in the maps.
  std::vector<std::unique_ptr<CFObject>> objects_;
  std::map<CFTypeRef, std::string> names_;
  std::map<CFTypeRef, bool> live_;
};

TEST(TeamPinRequirement, PutsTheTeamBetweenQuotes) {
  EXPECT_EQ(team_pin_requirement("AB12CD34EF"),
            "anchor apple generic and certificate leaf[subject.OU] = \"AB12CD34EF\"");
}

TEST(VerifyStaticPath, MakesTheFiveCallsInOrderAndReleasesEverything) {
  // The cases below index into this list, so its order matters: all[2] is the release of the
  // string, all[5] that of the URL. An early exit skips the later calls but still releases the
  // requirement once it exists.
  const std::vector<std::string> all = {
      "CFStringCreateWithCString",
      "SecRequirementCreateWithString",
      "CFRelease(string)",
      "CFURLCreateFromFileSystemRepresentation",
      "SecStaticCodeCreateWithPathAndExecutable",
      "CFRelease(url)",
      "SecStaticCodeCheckValidity",
      "CFRelease(code)",
      "CFRelease(requirement)",
  };
  struct Case {
    const char* name;
    Step fail_at;
    bool null_only;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"all succeed", Step::kNone, false, all},
      {"string not created", Step::kString, false, {all[0]}},
      {"requirement refused", Step::kRequirement, false, {all[0], all[1], all[2]}},
      {"requirement null with status 0", Step::kRequirement, true, {all[0], all[1], all[2]}},
      {"url not created",
       Step::kUrl,
       false,
       {all[0], all[1], all[2], all[3], "CFRelease(requirement)"}},
      {"static code refused",
       Step::kStaticCode,
       false,
       {all[0], all[1], all[2], all[3], all[4], all[5], "CFRelease(requirement)"}},
      {"static code null with status 0",
       Step::kStaticCode,
       true,
       {all[0], all[1], all[2], all[3], all[4], all[5], "CFRelease(requirement)"}},
      {"validity check fails", Step::kValidity, false, all},
  };
  // The path is passed as bytes and a length, so what follows it must not reach the URL.
  const std::string buffer = "/opt/Tool.app/Contents";
  // "/opt/Tool.app" is 13 bytes long, and the buffer goes on with "/Contents" where a terminator
  // might be expected.
  const std::string_view path = std::string_view(buffer).substr(0, 13);
  const std::string requirement = team_pin_requirement("AB12CD34EF");
  const OpenedFile executable{42, "Contents/MacOS/tool"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedCalls calls;
    calls.fail_at = c.fail_at;
    calls.fail_with_null_only = c.null_only;
    EXPECT_EQ(verify_static_path(path, requirement, executable, calls), c.fail_at == Step::kNone);
    EXPECT_EQ(calls.calls, c.calls);
    EXPECT_EQ(calls.alive(), 0u);
    EXPECT_TRUE(calls.arguments_as_expected);
    EXPECT_EQ(calls.requirement_text, requirement);
    // More than three entries means the URL call was reached: a refused requirement stops at
    // three, a failed URL logs five.
    if (c.calls.size() > 3) {
      EXPECT_EQ(calls.url_path, "/opt/Tool.app");
    }
    if (c.fail_at > Step::kUrl) {  // the static code was asked for
      EXPECT_EQ(calls.executable_seen.descriptor, 42);
      EXPECT_EQ(calls.executable_seen.path_in_code, "Contents/MacOS/tool");
    }
  }
}

TEST(VerifyStaticPath, RequirementWithANulByteMakesNoCall) {
  ScriptedCalls calls;
  // The explicit length 12 counts 6 letters, the NUL and 5 letters; without it the string would
  // end at "anchor".
  EXPECT_FALSE(verify_static_path("/opt/tool", std::string("anchor\0apple", 12), {}, calls));
  EXPECT_TRUE(calls.calls.empty());
}

TEST(VerifyStaticPath, ChecksRealSignaturesThroughTheSystemCalls) {
  testing::TempDir dir;
  testing::write_file(dir / "tool", "#!/bin/sh\n", 0755);
  testing::sign(dir / "tool", "team");
  const testing::OpenForReading opened(dir / "tool");
  // An empty path_in_code marks the tool as standing alone, not inside a bundle.
  const OpenedFile tool{opened.fd(), ""};
  const std::string pin = team_pin_requirement(testing::test_team());
  EXPECT_TRUE(verify_static_path(dir / "tool", pin, tool));
  EXPECT_FALSE(verify_static_path(dir / "tool", team_pin_requirement("OTHERTEAM1"), tool));
  // The pin alone passes, so this shows that a requirement which merely begins with it is refused.
  EXPECT_FALSE(verify_static_path(dir / "tool", pin + " or anchor apple", tool));
  // The descriptor is still that of the signed tool, so the path alone causes the failure.
  EXPECT_FALSE(verify_static_path(dir / "missing", pin, tool));
}

}  // namespace
}  // namespace push_runner
