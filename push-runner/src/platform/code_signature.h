// The validity check behind the static-code stand-in (security.h calls it; it knows
// nothing of the stand-in's objects).
//
// A tool (regular file) is signed by a detached CMS signature in DER form beside it,
// "<tool>.p7s", over the tool's bytes. A bundle (directory) is signed by a detached CMS
// signature at "<bundle>/.signature.p7s" over its manifest (bundle_manifest.h). The file
// that is to be started comes open (opened_file.h): the tool's bytes, or its line of the
// bundle's manifest, are read through that descriptor; the signature and a bundle's other
// files are read by name, and the tool's name is not looked at again. The code
// is valid for a team when the signature verifies, its single signer's certificate chains
// to the trust anchor (intermediates may travel inside the signature), and that leaf
// certificate is issued for code signing (extended key usage codeSigning) and its subject
// holds exactly one organisational unit, equal to the team. No OpenSSL configuration
// file is read.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/opened_file.h"

using OSStatus = int32_t;

// Status codes of the code-signing calls (security.h), which pass on the check's own;
// zero is success, every other value a failure.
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

// code_path is the tool, or the bundle that holds the executable at its path_in_code.
// An executable that is a directory seals nothing (no directory can be started), so only
// the bundle at code_path is checked; one that is neither a file nor a directory is
// kCodeSigningCodeNotFound.
OSStatus check_code_signature(const std::string& code_path, const OpenedFile& executable,
                              std::string_view team_identifier, const std::string& anchor_path);
