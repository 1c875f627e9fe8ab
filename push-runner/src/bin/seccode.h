// The launcher's code-signature check: a requirement that pins code to the maker's
// signing team, and a static check of the code at a path (a tool or an application
// bundle, as it lies on disk; nothing is started) against such a requirement.
#pragma once

#include <string>
#include <string_view>

#include "platform/security.h"

namespace push_runner {

// The framework calls verify_static_path makes, behind one seam so that tests can script
// their results and watch their order and the objects they leave alive.
class CodeSigningCalls {
 public:
  virtual ~CodeSigningCalls() = default;
  virtual CFStringRef StringCreateWithCString(CFAllocatorRef allocator, const char* c_str,
                                              CFStringEncoding encoding) = 0;
  virtual OSStatus RequirementCreateWithString(CFStringRef text, SecCSFlags flags,
                                               SecRequirementRef* requirement) = 0;
  virtual CFURLRef URLCreateFromFileSystemRepresentation(CFAllocatorRef allocator,
                                                         const UInt8* buffer, CFIndex length,
                                                         Boolean is_directory) = 0;
  virtual OSStatus StaticCodeCreateWithPathAndExecutable(CFURLRef path,
                                                         const OpenedFile& executable,
                                                         SecCSFlags flags,
                                                         SecStaticCodeRef* code) = 0;
  virtual OSStatus StaticCodeCheckValidity(SecStaticCodeRef code, SecCSFlags flags,
                                           SecRequirementRef requirement) = 0;
  virtual void Release(CFTypeRef object) = 0;
};

// The system's calls.
CodeSigningCalls& system_code_signing_calls();

// anchor apple generic and certificate leaf[subject.OU] = "<team_identifier>"
std::string team_pin_requirement(std::string_view team_identifier);

// True only when the code at path (bytes as the file system takes them, not
// NUL-terminated) is validly signed and satisfies the requirement; false on any failure.
// The code's executable, the file that is to be started, is checked as it is read
// through its open descriptor (opened_file.h), so that a pass holds for that descriptor.
// Every object it creates is released before it returns.
bool verify_static_path(std::string_view path, std::string_view requirement,
                        const OpenedFile& executable,
                        CodeSigningCalls& calls = system_code_signing_calls());

}  // namespace push_runner
