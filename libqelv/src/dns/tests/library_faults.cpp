#include "dns/tests/library_faults.h"

#include <dlfcn.h>
#include <gnutls/crypto.h>
#include <gnutls/gnutls.h>
#include <nghttp2/nghttp2.h>
#include <ngtcp2/ngtcp2.h>

#include <atomic>
#include <cstdlib>

namespace qelv::dns::testing {

namespace {

std::atomic<FailingCall> failing{FailingCall::None};

// The library's own definition, found past this executable's.
template <typename Function>
Function next_definition(Function, const char* name) {
  void* found = dlsym(RTLD_NEXT, name);
  if (found == nullptr) std::abort();
  return reinterpret_cast<Function>(found);
}

}  // namespace

void set_failing_call(FailingCall call) { failing = call; }

}  // namespace qelv::dns::testing

using qelv::dns::testing::failing;
using qelv::dns::testing::FailingCall;
using qelv::dns::testing::next_definition;

#define QELV_FORWARD(function, ...)                                  \
  static const auto library = next_definition(&function, #function); \
  return library(__VA_ARGS__)

extern "C" {

int gnutls_rnd(gnutls_rnd_level_t level, void* data, size_t len) {
  if (failing == FailingCall::GnutlsRnd) return GNUTLS_E_RANDOM_FAILED;
  QELV_FORWARD(gnutls_rnd, level, data, len);
}

int gnutls_init(gnutls_session_t* session, unsigned int flags) {
  if (failing == FailingCall::GnutlsInit) return GNUTLS_E_MEMORY_ERROR;
  QELV_FORWARD(gnutls_init, session, flags);
}

int gnutls_certificate_allocate_credentials(gnutls_certificate_credentials_t* res) {
  if (failing == FailingCall::GnutlsCredentials) return GNUTLS_E_MEMORY_ERROR;
  QELV_FORWARD(gnutls_certificate_allocate_credentials, res);
}

int ngtcp2_conn_client_new_versioned(ngtcp2_conn** pconn, const ngtcp2_cid* dcid,
                                     const ngtcp2_cid* scid, const ngtcp2_path* path,
                                     uint32_t client_chosen_version, int callbacks_version,
                                     const ngtcp2_callbacks* callbacks, int settings_version,
                                     const ngtcp2_settings* settings, int transport_params_version,
                                     const ngtcp2_transport_params* params, const ngtcp2_mem* mem,
                                     void* user_data) {
  if (failing == FailingCall::Ngtcp2ClientNew) return NGTCP2_ERR_NOMEM;
  QELV_FORWARD(ngtcp2_conn_client_new_versioned, pconn, dcid, scid, path, client_chosen_version,
               callbacks_version, callbacks, settings_version, settings, transport_params_version,
               params, mem, user_data);
}

int nghttp2_session_client_new(nghttp2_session** session_ptr,
                               const nghttp2_session_callbacks* callbacks, void* user_data) {
  if (failing == FailingCall::Nghttp2ClientNew) return NGHTTP2_ERR_NOMEM;
  QELV_FORWARD(nghttp2_session_client_new, session_ptr, callbacks, user_data);
}

}  // extern "C"
