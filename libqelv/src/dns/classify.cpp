#include "dns/classify.h"

#include "run/utf8.h"

namespace qelv::dns {

Classification classify_response_code(uint16_t rcode, bool popular, bool validate) {
  const DnssecUpdate if_validating = validate ? DnssecUpdate::NotValid : DnssecUpdate::Unchanged;
  switch (rcode) {
    case 0:  // an answer without records still is an answer
      return {"NORECORD", true, false, DnssecUpdate::Unchanged};
    case 1:
      return {"FORMERR", false, false, DnssecUpdate::Unchanged};
    case 2:
      return {"SERVFAIL", false, false, if_validating};
    case 3:  // expected for a random name, a failure for a popular one or the probe
      return {"NXDOMAIN", !popular, false,
              validate ? DnssecUpdate::Valid : DnssecUpdate::Unchanged};
    case 4:
      return {"NOTIMP", false, false, DnssecUpdate::Unchanged};
    case 5:
      return {"REFUSED", false, false, DnssecUpdate::Unchanged};
    default:
      return {"RCODE_" + std::to_string(rcode), false, false, DnssecUpdate::Unchanged};
  }
}

Classification classify_resolve_error(const LookupError& error, bool popular, bool validate,
                                      std::string_view text) {
  if (text.find("truncated") != std::string_view::npos)
    return {"TRUNCATED", true, false, DnssecUpdate::Unchanged};
  switch (error.kind) {
    case LookupError::Kind::ResponseCode:
    case LookupError::Kind::NoRecords: {
      Classification c = classify_response_code(error.rcode, popular, validate);
      // With validation on, a negative answer is vouched for only when its signed denial
      // records were checked; a proven NXDOMAIN or no-data answer keeps its status.
      if (validate && (error.rcode == 0 || error.rcode == 3))
        c.dnssec = error.proven ? DnssecUpdate::Valid : DnssecUpdate::Unchanged;
      return c;
    }
    case LookupError::Kind::DnssecFailed:
      return {"SERVFAIL", false, false,
              validate ? DnssecUpdate::NotValid : DnssecUpdate::Unchanged};
    case LookupError::Kind::Timeout:
      return {"TIMEOUT", false, true, DnssecUpdate::Unchanged};
    case LookupError::Kind::Other:
      break;
  }
  if (text.find("timed out") != std::string_view::npos ||
      text.find("Timeout") != std::string_view::npos)
    return {"TIMEOUT", false, true, DnssecUpdate::Unchanged};
  return {std::string(cut_at_char_boundary(text, kStatusCapacity)), false, false,
          DnssecUpdate::Unchanged};
}

}  // namespace qelv::dns
