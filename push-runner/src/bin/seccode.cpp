/*
 * Builds the requirement text that pins a signing team, and checks code on disk against such a
 * text. verify_static_path chains its calls so that each stage hands an object to a later one:
 * text to requirement, path to URL, URL and open executable to static code, then static code and
 * requirement to the validity check. The calls go through a CodeSigningCalls, which SystemCalls
 * forwards to the framework functions with their arguments unchanged.
 */
#include "bin/seccode.h"

namespace push_runner {
namespace {

class SystemCalls final : public CodeSigningCalls {
 public:
  CFStringRef StringCreateWithCString(CFAllocatorRef allocator, const char* c_str,
                                      CFStringEncoding encoding) override {
    return CFStringCreateWithCString(allocator, c_str, encoding);
  }
  OSStatus RequirementCreateWithString(CFStringRef text, SecCSFlags flags,
                                       SecRequirementRef* requirement) override {
    return SecRequirementCreateWithString(text, flags, requirement);
  }
  CFURLRef URLCreateFromFileSystemRepresentation(CFAllocatorRef allocator, const UInt8* buffer,
                                                 CFIndex length, Boolean is_directory) override {
    return CFURLCreateFromFileSystemRepresentation(allocator, buffer, length, is_directory);
  }
  OSStatus StaticCodeCreateWithPathAndExecutable(CFURLRef path, const OpenedFile& executable,
                                                 SecCSFlags flags,
                                                 SecStaticCodeRef* code) override {
    return SecStaticCodeCreateWithPathAndExecutable(path, executable, flags, code);
  }
  OSStatus StaticCodeCheckValidity(SecStaticCodeRef code, SecCSFlags flags,
                                   SecRequirementRef requirement) override {
    return SecStaticCodeCheckValidity(code, flags, requirement);
  }
  void Release(CFTypeRef object) override { CFRelease(object); }
};

}  // namespace

CodeSigningCalls& system_code_signing_calls() {
  // Built on first use, which C++ makes thread-safe, and kept until the program ends, so the
  // reference can serve as a default argument.
  static SystemCalls calls;
  return calls;
}

std::string team_pin_requirement(std::string_view team_identifier) {
  std::string text = "anchor apple generic and certificate leaf[subject.OU] = \"";
  text += team_identifier;
  text += '"';
  return text;
}

bool verify_static_path(std::string_view path, std::string_view requirement,
                        const OpenedFile& executable, CodeSigningCalls& calls) {
  // c_str() below ends at the first NUL, so "a\0b" would be compiled as the shorter requirement
  // "a". Such text is refused before a call is made.
  if (requirement.find('\0') != std::string_view::npos) return false;

  SecRequirementRef requirement_object = nullptr;
  {
    // A string_view need not end in a NUL; this copy adds one.
    const std::string c_requirement(requirement);
    CFStringRef text = calls.StringCreateWithCString(kCFAllocatorDefault, c_requirement.c_str(),
                                                     kCFStringEncodingUTF8);
    if (text == nullptr) return false;
    const OSStatus status =
        calls.RequirementCreateWithString(text, kSecCSDefaultFlags, &requirement_object);
    // Released before the status is tested, so success and failure share one release.
    calls.Release(text);
    // Status 0 without an object is a failure too, so no null requirement reaches the validity
    // check.
    if (status != 0 || requirement_object == nullptr) return false;
  }

  CFURLRef url = calls.URLCreateFromFileSystemRepresentation(
      kCFAllocatorDefault, reinterpret_cast<const UInt8*>(path.data()),
      static_cast<CFIndex>(path.size()), false);
  if (url == nullptr) {
    calls.Release(requirement_object);
    return false;
  }

  SecStaticCodeRef code = nullptr;
  const OSStatus created =
      calls.StaticCodeCreateWithPathAndExecutable(url, executable, kSecCSDefaultFlags, &code);
  calls.Release(url);
  if (created != 0 || code == nullptr) {
    calls.Release(requirement_object);
    return false;
  }

  const OSStatus validity =
      calls.StaticCodeCheckValidity(code, kSecCSDefaultFlags, requirement_object);
  // The verdict is already held as a number, so both objects can go whatever it says.
  calls.Release(code);
  calls.Release(requirement_object);
  return validity == 0;
}

}  // namespace push_runner
