// The validity check behind the static-code stand-in.
//
// A tool (regular file) is signed by a detached CMS signature in DER form beside it,
// "<tool>.p7s", over the tool's bytes. A bundle (directory) is signed by a detached CMS
// signature at "<bundle>/.signature.p7s" over its manifest (bundle_manifest.h). The code
// is valid for a team when the signature verifies, its single signer's certificate chains
// to the trust anchor (intermediates may travel inside the signature), and that leaf
// certificate is issued for code signing (extended key usage codeSigning) and its subject
// holds exactly one organisational unit, equal to the team. No OpenSSL configuration
// file is read.
#pragma once

#include <string>
#include <string_view>

#include "platform/security.h"

OSStatus check_code_signature(const std::string& code_path, std::string_view team_identifier,
                              const std::string& anchor_path);
