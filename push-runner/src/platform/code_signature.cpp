/*
 * Decides whether a tool or bundle carries a detached CMS signature by the given team under the
 * given anchor. check_code_signature picks the content to verify from the open executable, finds
 * the signature by name, verifies it with OpenSSL, and only then looks at the signer's
 * certificate. Each stage has its own status code, so the order of the stages decides which
 * failure is reported. OpenSSL objects are held in unique_ptrs whose deleters are defined first.
 */
#include "platform/code_signature.h"

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <optional>

#include "platform/bundle_manifest.h"

namespace {

// The function is a template argument, not a stored pointer, so the deleter has no state and needs
// no value at construction.
template <auto free_function>
struct Free {
  template <class T>
  void operator()(T* p) const {
    free_function(p);
  }
};
using BioPtr = std::unique_ptr<BIO, Free<BIO_free>>;
using CmsPtr = std::unique_ptr<CMS_ContentInfo, Free<CMS_ContentInfo_free>>;
using StorePtr = std::unique_ptr<X509_STORE, Free<X509_STORE_free>>;

// Frees the stack but not the certificates in it: CMS_get0_signers lends them, and they belong to
// the CMS structure.
struct CertStackFree {
  void operator()(STACK_OF(X509) * stack) const { sk_X509_free(stack); }
};
using SignerStackPtr = std::unique_ptr<STACK_OF(X509), CertStackFree>;

// OpenSSL keeps failure reasons in a per-thread queue; they mean nothing to our caller.
struct ClearErrorsOnExit {
  ~ClearErrorsOnExit() { ERR_clear_error(); }
};

bool leaf_names_team(X509* leaf, std::string_view team) {
  const X509_NAME* subject = X509_get_subject_name(leaf);
  const int index = X509_NAME_get_index_by_NID(subject, NID_organizationalUnitName, -1);
  if (index < 0) return false;
  // The search resumes after the first unit. A second one fails the check even if one of the two
  // is the team.
  if (X509_NAME_get_index_by_NID(subject, NID_organizationalUnitName, index) >= 0) return false;
  const ASN1_STRING* unit = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, index));
  const std::string_view text(reinterpret_cast<const char*>(ASN1_STRING_get0_data(unit)),
                              static_cast<size_t>(ASN1_STRING_length(unit)));
  return text == team;
}

// Only a certificate issued for code signing may sign code: an e-mail or server
// certificate under the same anchor must not.
bool leaf_is_for_code_signing(X509* leaf) {
  // Without the extension X509_get_extended_key_usage returns a value with all bits set, which
  // would pass the test below.
  if ((X509_get_extension_flags(leaf) & EXFLAG_XKUSAGE) == 0) return false;
  return (X509_get_extended_key_usage(leaf) & XKU_CODE_SIGN) != 0;
}

// OpenSSL would otherwise read the file OPENSSL_CONF names on first use, and a
// configuration can load providers (code) into the launcher or change which algorithms
// verify. This must run before any other OpenSSL call in the process.
bool openssl_ready_without_configuration() {
  // Runs once; later calls return the remembered result.
  static const bool ready = OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr) == 1;
  return ready;
}

StorePtr load_anchor(const std::string& anchor_path) {
  StorePtr store(X509_STORE_new());
  if (!store || X509_STORE_load_file(store.get(), anchor_path.c_str()) != 1) return nullptr;
  // CMS checks the signer for e-mail use by default; a code-signing leaf is not one.
  if (X509_STORE_set_purpose(store.get(), X509_PURPOSE_ANY) != 1) return nullptr;
  return store;
}

}  // namespace

OSStatus check_code_signature(const std::string& code_path, const OpenedFile& executable,
                              std::string_view team_identifier, const std::string& anchor_path) {
  if (!openssl_ready_without_configuration()) return kCodeSigningSignatureInvalid;
  ClearErrorsOnExit clear_errors;
  struct stat executable_st {};
  // The kind of file is taken from the descriptor, not from the name, which may point elsewhere by
  // now.
  if (fstat(executable.descriptor, &executable_st) != 0) return kCodeSigningCodeNotFound;
  const bool executable_is_file = S_ISREG(executable_st.st_mode);
  if (!executable_is_file && !S_ISDIR(executable_st.st_mode)) return kCodeSigningCodeNotFound;

  std::string signature_path;
  std::optional<std::string> manifest;
  BioPtr content;
  struct stat st {};
  if (executable.path_in_code.empty() && executable_is_file) {
    signature_path = code_path + kToolSignatureSuffix;
    // The BIO reads from the descriptor's current position, so it is set to the start. BIO_NOCLOSE
    // leaves closing to the caller.
    if (lseek(executable.descriptor, 0, SEEK_SET) != 0) return kCodeSigningCodeNotFound;
    content.reset(BIO_new_fd(executable.descriptor, BIO_NOCLOSE));
  } else if (stat(code_path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    signature_path = code_path + "/" + kBundleSignatureName;
    manifest = bundle_manifest(code_path, executable_is_file ? &executable : nullptr);
    if (!manifest) return kCodeSigningContentsInvalid;
    // A memory BIO reads the manifest in place without copying it. manifest is declared before
    // content and so outlives it.
    content.reset(BIO_new_mem_buf(manifest->data(), static_cast<int>(manifest->size())));
  } else {
    return kCodeSigningCodeNotFound;
  }
  if (!content) return kCodeSigningCodeNotFound;

  struct stat signature_st {};
  if (stat(signature_path.c_str(), &signature_st) != 0 || !S_ISREG(signature_st.st_mode)) {
    return kCodeSigningUnsigned;
  }
  BioPtr signature_file(BIO_new_file(signature_path.c_str(), "rb"));
  if (!signature_file) return kCodeSigningUnsigned;
  CmsPtr cms(d2i_CMS_bio(signature_file.get(), nullptr));
  if (!cms || CMS_is_detached(cms.get()) != 1) return kCodeSigningSignatureInvalid;

  StorePtr store = load_anchor(anchor_path);
  // Loaded only after the signature has been parsed, so unsigned code is reported as unsigned even
  // when the anchor is missing too.
  if (!store) return kCodeSigningAnchorUnavailable;
  // The null certificate list leaves the signer and intermediates to come from the signature
  // itself, and the null output discards the content. CMS_BINARY treats the content as raw bytes.
  if (CMS_verify(cms.get(), nullptr, store.get(), content.get(), nullptr, CMS_BINARY) != 1) {
    return kCodeSigningSignatureInvalid;
  }

  // The signers are known only after a successful CMS_verify. They point into cms, which is
  // declared earlier and so is destroyed later.
  SignerStackPtr signers(CMS_get0_signers(cms.get()));
  // With exactly one signer, the certificate checked below is the one that the verification was
  // about.
  if (!signers || sk_X509_num(signers.get()) != 1) return kCodeSigningRequirementFailed;
  X509* leaf = sk_X509_value(signers.get(), 0);
  if (!leaf_is_for_code_signing(leaf) || !leaf_names_team(leaf, team_identifier)) {
    return kCodeSigningRequirementFailed;
  }
  return kCodeSigningOk;
}
