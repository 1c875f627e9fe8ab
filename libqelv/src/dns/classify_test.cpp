/*
 * Runs both classifiers over tables of inputs and compares the whole Classification, so a wrong
 * flag fails as well as a wrong status word. A last test takes its errors from io_error, to tie
 * the wording of real transport failures to the text rules.
 */
#include "dns/classify.h"

#include <gtest/gtest.h>

#include <asio/ssl/error.hpp>

#include "dns/resolver_base.h"

namespace qelv::dns {
namespace {

using Kind = LookupError::Kind;
// Expected when the outcome says nothing about DNSSEC, which differs from kNotValid, a failed
// validation.
constexpr auto kSame = DnssecUpdate::Unchanged;
constexpr auto kValid = DnssecUpdate::Valid;
constexpr auto kNotValid = DnssecUpdate::NotValid;

TEST(ClassifyResponseCode, FollowsTheTableForEveryCode) {
  struct Case {
    uint16_t rcode;
    bool popular, validate;
    Classification expected;
  };
  // Code 2 touches the DNSSEC state only with validation on, and code 3 counts as a response only
  // for a name that is not popular. Codes 6, 9, 16 and 4095 reach the default case, which writes
  // the number in decimal.
  const Case cases[] = {
      {0, true, false, {"NORECORD", true, false, kSame}},
      {0, false, true, {"NORECORD", true, false, kSame}},
      {1, false, true, {"FORMERR", false, false, kSame}},
      {2, true, false, {"SERVFAIL", false, false, kSame}},
      {2, true, true, {"SERVFAIL", false, false, kNotValid}},
      {3, false, false, {"NXDOMAIN", true, false, kSame}},
      {3, true, false, {"NXDOMAIN", false, false, kSame}},
      {3, true, true, {"NXDOMAIN", false, false, kValid}},
      {4, false, false, {"NOTIMP", false, false, kSame}},
      {5, false, true, {"REFUSED", false, false, kSame}},
      {6, false, false, {"RCODE_6", false, false, kSame}},
      {9, false, false, {"RCODE_9", false, false, kSame}},
      {16, false, true, {"RCODE_16", false, false, kSame}},
      {4095, false, false, {"RCODE_4095", false, false, kSame}},
  };
  // The inputs are printed on failure because several rows share a code.
  for (const Case& c : cases)
    EXPECT_EQ(classify_response_code(c.rcode, c.popular, c.validate), c.expected)
        << c.rcode << " popular " << c.popular << " validate " << c.validate;
}

// The rules run in this order: the word "truncated" in the text, then the error's kind, then
// timeout wording, and last the text itself cut to 15 bytes.
TEST(ClassifyResolveError, FirstMatchingRuleDecides) {
  struct Case {
    LookupError error;
    bool popular, validate;
    Classification expected;
  };
  // An error lists its kind, response code, text and whether a denial was proven; rows without the
  // last value expect the unproven result. The proven row with code 2 still expects kNotValid,
  // since proof matters only for codes 0 and 3. "Connection refused" has 18 bytes and keeps its
  // first 15. In "connexion ref é" the last letter takes bytes 15 and 16, so only 14 bytes remain.
  const Case cases[] = {
      // Truncation wins over everything, also over a response code.
      {{Kind::Other, 0, "message truncated"}, true, true, {"TRUNCATED", true, false, kSame}},
      {{Kind::ResponseCode, 2, "reply truncated"}, true, true, {"TRUNCATED", true, false, kSame}},
      {{Kind::ResponseCode, 3, "error code 3"}, false, false, {"NXDOMAIN", true, false, kSame}},
      // With validation on only a denial the resolver proved is vouched for; a proven
      // NXDOMAIN for a cache-miss name is the answer that name expects.
      {{Kind::ResponseCode, 3, "error code 3"}, true, true, {"NXDOMAIN", false, false, kSame}},
      {{Kind::ResponseCode, 3, "error code 3", true},
       false,
       true,
       {"NXDOMAIN", true, false, kValid}},
      {{Kind::ResponseCode, 3, "error code 3", true},
       true,
       false,
       {"NXDOMAIN", false, false, kSame}},
      {{Kind::NoRecords, 0, "no records found"}, true, true, {"NORECORD", true, false, kSame}},
      {{Kind::NoRecords, 0, "no records found", true},
       true,
       true,
       {"NORECORD", true, false, kValid}},
      {{Kind::ResponseCode, 2, "error code 2", true},
       true,
       true,
       {"SERVFAIL", false, false, kNotValid}},
      {{Kind::DnssecFailed, 0, "bogus"}, true, true, {"SERVFAIL", false, false, kNotValid}},
      {{Kind::DnssecFailed, 0, "bogus"}, true, false, {"SERVFAIL", false, false, kSame}},
      {{Kind::Timeout, 0, "request timed out"}, true, false, {"TIMEOUT", false, true, kSame}},
      {{Kind::Other, 0, "io: operation timed out"}, true, false, {"TIMEOUT", false, true, kSame}},
      {{Kind::Other, 0, "Timeout waiting"}, true, false, {"TIMEOUT", false, true, kSame}},
      {{Kind::Other, 0, "Connection refused"},
       true,
       false,
       {"Connection refu", false, false, kSame}},
      {{Kind::Other, 0, ""}, true, false, {"", false, false, kSame}},
      // A cut that would split "é" keeps the shorter prefix.
      {{Kind::Other, 0,
        "connexion a \xC3\xA9"
        "chou\xC3\xA9"},
       true,
       false,
       {"connexion a \xC3\xA9"
        "c",
        false, false, kSame}},
      {{Kind::Other, 0, "connexion ref \xC3\xA9"},
       true,
       false,
       {"connexion ref ", false, false, kSame}},
  };
  // The error's own text is also passed as the separate text argument, which is the one that the
  // text rules search.
  for (const Case& c : cases)
    EXPECT_EQ(classify_resolve_error(c.error, c.popular, c.validate, c.error.text), c.expected)
        << c.error.text;
}

TEST(ClassifyResolveError, TransportFailuresAreNeitherTimeoutsNorTruncationsUnlessTheyAreOne) {
  // A TLS peer that hangs up mid-stream: asio calls it "stream truncated".
  const LookupError cut = io_error(asio::ssl::error::stream_truncated);
  // The expected status is the first 15 bytes of the text, trailing space included. Had io_error
  // passed on asio's own wording, the truncation rule would match first and report a response.
  EXPECT_EQ(classify_resolve_error(cut, true, false, cut.text),
            (Classification{"TLS connection ", false, false, kSame}));
  const LookupError refused = io_error(asio::error::connection_refused);
  EXPECT_EQ(classify_resolve_error(refused, true, false, refused.text).status, "Connection refu");
  // This passes whether io_error sets the Timeout kind or only a text with timeout wording, as
  // both lead to the same result.
  const LookupError timed_out = io_error(asio::error::timed_out);
  EXPECT_EQ(classify_resolve_error(timed_out, true, false, timed_out.text),
            (Classification{"TIMEOUT", false, true, kSame}));
}

}  // namespace
}  // namespace qelv::dns
