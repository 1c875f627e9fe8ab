// Test helper: makes one GnuTLS, ngtcp2 or nghttp2 call fail as it does when its library
// runs out of memory or entropy. The test executable's own definitions of these functions
// take the place of the libraries' for the code linked into it; while no failure is set
// they hand every call to the library.
#pragma once

namespace qelv::dns::testing {

enum class FailingCall {
  None,
  GnutlsRnd,
  GnutlsInit,
  GnutlsCredentials,  // gnutls_certificate_allocate_credentials
  Ngtcp2ClientNew,
  Nghttp2ClientNew,
};

// Every later call of `call` fails, until another one is set.
void set_failing_call(FailingCall call);

}  // namespace qelv::dns::testing
