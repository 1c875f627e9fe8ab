// What one lookup of the stub resolver gives back: the answer records' data texts, or
// an error that says which kind of failure it was and how to show it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qelv::dns {

struct LookupError {
  enum class Kind {
    ResponseCode,  // the server answered with an error response code
    NoRecords,     // an answer without records of the asked type; `rcode` says which
    DnssecFailed,  // the answer failed DNSSEC validation
    Timeout,       // no answer within the resolver's timeout
    Other,         // anything else, described by `text`
  };
  Kind kind = Kind::Other;
  uint16_t rcode = 0;
  std::string text;  // display text
  // A negative answer (NXDOMAIN or no records) that validation accepted: its signed
  // denial holds, or it comes from a zone proven insecure.
  bool proven = false;
};

struct AnswerRecord {
  uint16_t type = 0;
  std::string data;  // master-file presentation of the record data
};

struct LookupResult {
  std::optional<LookupError> error;   // empty on success
  std::vector<AnswerRecord> answers;  // the answer to the question, aliases included, in order
  // Validation accepted the answer: signed up to the trust anchor, or from a zone proven
  // insecure.
  bool validated = false;
};

}  // namespace qelv::dns
