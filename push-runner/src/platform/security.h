// A stand-in for the code-signing calls of the Security framework: a requirement object
// parsed from text, a static-code object for a path on disk, and a validity check of the
// code's signature against the requirement. Objects are released with CFRelease.
//
// Only the requirement that pins code to a signing team is understood (see
// requirement_text.h); the check itself is described in code_signature.h.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core_foundation.h"

using OSStatus = int32_t;
using SecCSFlags = uint32_t;

inline constexpr SecCSFlags kSecCSDefaultFlags = 0;

// Status codes of the calls below; zero is success, every other value a failure.
enum CodeSigningStatus : OSStatus {
  kCodeSigningOk = 0,
  kCodeSigningBadParameter = -1,        // null object, unsupported flags
  kCodeSigningRequirementInvalid = -2,  // requirement text of a form we do not know
  kCodeSigningCodeNotFound = -3,        // nothing at the path, or not a file or directory
  kCodeSigningUnsigned = -4,            // no signature where one belongs
  kCodeSigningSignatureInvalid = -5,    // signature unreadable, or it does not verify
  kCodeSigningContentsInvalid = -6,     // a bundle holds what cannot be sealed
  kCodeSigningRequirementFailed = -7,   // valid signature, but not by the required team
  kCodeSigningAnchorUnavailable = -8,   // the trust anchor cannot be read
};

class SecRequirement final : public CFObject {
 public:
  explicit SecRequirement(std::string team_identifier) : team_(std::move(team_identifier)) {}
  const std::string& team_identifier() const { return team_; }

 private:
  std::string team_;
};

class SecStaticCode final : public CFObject {
 public:
  explicit SecStaticCode(std::string path) : path_(std::move(path)) {}
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

using SecRequirementRef = const SecRequirement*;
using SecStaticCodeRef = const SecStaticCode*;

OSStatus SecRequirementCreateWithString(CFStringRef text, SecCSFlags flags,
                                        SecRequirementRef* requirement);

// Succeeds for an existing regular file (a tool) or directory (a bundle).
OSStatus SecStaticCodeCreateWithPath(CFURLRef path, SecCSFlags flags, SecStaticCodeRef* code);

OSStatus SecStaticCodeCheckValidity(SecStaticCodeRef code, SecCSFlags flags,
                                    SecRequirementRef requirement);
