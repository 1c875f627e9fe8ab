// A stand-in for the code-signing calls of the Security framework: a requirement object
// parsed from text, a static-code object for a path on disk and the executable it holds,
// and a validity check of the code's signature against the requirement. Objects are
// released with CFRelease.
//
// Only the requirement that pins code to a signing team is understood (see
// requirement_text.h). The check itself, and the status codes the calls return, belong
// to code_signature.h; these calls only hand their objects to it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/code_signature.h"
#include "platform/core_foundation.h"

using SecCSFlags = uint32_t;

inline constexpr SecCSFlags kSecCSDefaultFlags = 0;

class SecRequirement final : public CFObject {
 public:
  explicit SecRequirement(std::string team_identifier) : team_(std::move(team_identifier)) {}
  const std::string& team_identifier() const { return team_; }

 private:
  std::string team_;
};

class SecStaticCode final : public CFObject {
 public:
  SecStaticCode(std::string path, OpenedFile executable)
      : path_(std::move(path)), executable_(std::move(executable)) {}
  const std::string& path() const { return path_; }
  const OpenedFile& executable() const { return executable_; }

 private:
  std::string path_;
  OpenedFile executable_;
};

using SecRequirementRef = const SecRequirement*;
using SecStaticCodeRef = const SecStaticCode*;

OSStatus SecRequirementCreateWithString(CFStringRef text, SecCSFlags flags,
                                        SecRequirementRef* requirement);

// Succeeds for an existing regular file (a tool) or directory (a bundle). The platform's
// call takes the path alone; this one also takes the code's executable, open, so that
// the check covers the very file that is then started from that descriptor rather than
// whatever the path names by then. The descriptor must stay open until the check.
OSStatus SecStaticCodeCreateWithPathAndExecutable(CFURLRef path, const OpenedFile& executable,
                                                  SecCSFlags flags, SecStaticCodeRef* code);

OSStatus SecStaticCodeCheckValidity(SecStaticCodeRef code, SecCSFlags flags,
                                    SecRequirementRef requirement);
