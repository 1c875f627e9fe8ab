#include "platform/security.h"

#include <sys/stat.h>

#include "platform/code_signature.h"
#include "platform/requirement_text.h"
#include "platform/trust_anchor.h"

OSStatus SecRequirementCreateWithString(CFStringRef text, SecCSFlags flags,
                                        SecRequirementRef* requirement) {
  if (text == nullptr || requirement == nullptr || flags != kSecCSDefaultFlags) {
    return kCodeSigningBadParameter;
  }
  *requirement = nullptr;
  std::optional<std::string> team = team_of_requirement(text->utf8());
  if (!team) return kCodeSigningRequirementInvalid;
  *requirement = new SecRequirement(std::move(*team));
  return kCodeSigningOk;
}

OSStatus SecStaticCodeCreateWithPathAndExecutable(CFURLRef path, const OpenedFile& executable,
                                                  SecCSFlags flags, SecStaticCodeRef* code) {
  if (path == nullptr || code == nullptr || flags != kSecCSDefaultFlags) {
    return kCodeSigningBadParameter;
  }
  *code = nullptr;
  struct stat st {};
  if (stat(path->file_system_path().c_str(), &st) != 0) return kCodeSigningCodeNotFound;
  if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return kCodeSigningCodeNotFound;
  *code = new SecStaticCode(path->file_system_path(), executable);
  return kCodeSigningOk;
}

OSStatus SecStaticCodeCheckValidity(SecStaticCodeRef code, SecCSFlags flags,
                                    SecRequirementRef requirement) {
  if (code == nullptr || requirement == nullptr || flags != kSecCSDefaultFlags) {
    return kCodeSigningBadParameter;
  }
  return check_code_signature(code->path(), code->executable(), requirement->team_identifier(),
                              code_signing_anchor_path());
}
