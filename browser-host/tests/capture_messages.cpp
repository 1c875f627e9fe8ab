#include "capture_messages.h"

namespace velmora::host::testing {

std::string CaptureHeaderJson(std::string_view capture_id, std::string_view extra) {
  return R"({"capture_id":")" + std::string(capture_id) +
         R"(","captured_at":"2025-05-01T12:00:00Z","browser":"chrome","policy_revision":3,)"
         R"("site_domain":"login.example.com","trigger_kind":"sso_failed",)"
         R"("trigger_url_template":"https://login.example.com/saml","trigger_status":500,)"
         R"("window_start":"2025-05-01T11:59:00Z","window_end":"2025-05-01T12:00:00Z",)"
         R"("entry_count":3,"chain_hops":1)" +
         std::string(extra) + "}";
}

std::string CaptureEntryJson(int seq, std::string_view extra) {
  return R"({"seq":)" + std::to_string(seq) +
         R"(,"kind":"request","ts":"2025-05-01T11:59:30Z","url_domain":"login.example.com",)"
         R"("url_path":"/saml/acs","url_query":"lang=en","method":"POST",)"
         R"("resource_type":"main_frame","initiator":"","auth_role":"saml_response",)"
         R"("status":302,"message":"","source":"",)"
         R"("request_headers":{"authorization":"Bearer [redacted]"},)"
         R"("form_params":{"SAMLResponse":"PHNhbWw+"})" +
         std::string(extra) + "}";
}

std::vector<std::string> CaptureEntriesJson(int first, int count) {
  std::vector<std::string> entries;
  for (int seq = first; seq < first + count; ++seq) entries.push_back(CaptureEntryJson(seq));
  return entries;
}

std::string CaptureMessage::Json() const {
  std::string text = R"({"type":"capture")";
  if (id) text += R"(,"id":")" + *id + "\"";
  if (seq) text += R"(,"seq":)" + std::to_string(*seq);
  if (final) text += std::string(R"(,"final":)") + (*final ? "true" : "false");
  if (header) text += R"(,"header":)" + *header;
  if (entries) {
    text += R"(,"entries":[)";
    for (std::size_t i = 0; i < entries->size(); ++i) {
      if (i) text += ",";
      text += (*entries)[i];
    }
    text += "]";
  }
  return text + "}";
}

}  // namespace velmora::host::testing
