#include "dns/message.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "dns/ldns_include.h"

namespace qelv::dns {
namespace {

// The packet in wire form, written by ldns; frees the packet.
std::vector<uint8_t> wire_of(ldns_pkt* pkt) {
  uint8_t* wire = nullptr;
  std::size_t size = 0;
  EXPECT_EQ(ldns_pkt2wire(&wire, pkt, &size), LDNS_STATUS_OK);
  std::vector<uint8_t> bytes(wire, wire + size);
  std::free(wire);
  ldns_pkt_free(pkt);
  return bytes;
}

// The query as ldns's own packet writer makes it, the form the hand-written one must match.
std::vector<uint8_t> ldns_query(const char* fqdn, uint16_t type, uint16_t id, bool dnssec_ok) {
  ldns_pkt* pkt = ldns_pkt_query_new(ldns_dname_new_frm_str(fqdn), static_cast<ldns_rr_type>(type),
                                     LDNS_RR_CLASS_IN, LDNS_RD);
  ldns_pkt_set_id(pkt, id);
  if (dnssec_ok) {
    ldns_pkt_set_edns_udp_size(pkt, 1232);
    ldns_pkt_set_edns_do(pkt, true);
  }
  return wire_of(pkt);
}

TEST(QueryWire, IsByteForByteWhatLdnsWrites) {
  struct Case {
    const char* fqdn;
    uint16_t type, id;
    bool dnssec_ok;
  };
  const Case cases[] = {
      {"alpha.test.", 1, 0x1234, false},
      {"0d52d96092d91e7f.cache-miss.test.", 28, 0, true},
      {".", 2, 0xFFFF, true},
      {"Mixed-Case.Example.", 15, 7, false},
      {"a.b.c.d.e.f.g.h.example.", 6, 0x8000, true},
      {"1.0.0.127.in-addr.arpa.", 12, 42, false},
  };
  for (const Case& c : cases) {
    LookupError error;
    const auto question = Question::make(c.fqdn, c.type, &error);
    ASSERT_TRUE(question) << c.fqdn;
    EXPECT_EQ(question->to_wire(c.id, c.dnssec_ok), ldns_query(c.fqdn, c.type, c.id, c.dnssec_ok))
        << c.fqdn << " type " << c.type << " DO " << c.dnssec_ok;
  }
}

// A NOERROR reply to `qname` A (or `qtype`) whose answer section holds `records`.
std::vector<uint8_t> reply_with(const char* qname, const std::vector<const char*>& records,
                                ldns_rr_type qtype = LDNS_RR_TYPE_A) {
  ldns_pkt* pkt =
      ldns_pkt_query_new(ldns_dname_new_frm_str(qname), qtype, LDNS_RR_CLASS_IN, LDNS_RD);
  ldns_pkt_set_qr(pkt, true);
  for (const char* text : records) {
    ldns_rr* rr = nullptr;
    EXPECT_EQ(ldns_rr_new_frm_str(&rr, text, 300, nullptr, nullptr), LDNS_STATUS_OK) << text;
    ldns_pkt_push_rr(pkt, LDNS_SECTION_ANSWER, rr);
  }
  return wire_of(pkt);
}

TEST(ReplyOutcome, TheAnswerIsTheQuestionsOwnSetOrTheAliasChainFromIt) {
  struct Case {
    const char* what;
    const char* qname;
    ldns_rr_type qtype;
    std::vector<const char*> records;
    std::vector<std::string> answers;  // empty: no records
  };
  const Case cases[] = {
      {"another name's records", "nx.sec.", LDNS_RR_TYPE_A, {"www.sec. A 192.0.2.1"}, {}},
      {"the name's own set among others",
       "a.sec.",
       LDNS_RR_TYPE_A,
       {"x.sec. A 192.0.2.9", "a.sec. A 192.0.2.1", "a.sec. A 192.0.2.2", "a.sec. AAAA ::1"},
       {"192.0.2.1", "192.0.2.2"}},
      {"a chain out of order, in chain order",
       "a.sec.",
       LDNS_RR_TYPE_A,
       {"c.other. A 192.0.2.3", "b.sec. CNAME c.other.", "a.sec. CNAME b.sec."},
       {"b.sec.", "c.other.", "192.0.2.3"}},
      {"a chain ending in another name's set",
       "a.sec.",
       LDNS_RR_TYPE_A,
       {"a.sec. CNAME b.sec.", "www.sec. A 192.0.2.1"},
       {}},
      {"an alias loop",
       "a.sec.",
       LDNS_RR_TYPE_A,
       {"a.sec. CNAME b.sec.", "b.sec. CNAME a.sec."},
       {}},
      {"the alias asked for itself",
       "a.sec.",
       LDNS_RR_TYPE_CNAME,
       {"a.sec. CNAME b.sec.", "b.sec. A 192.0.2.1"},
       {"b.sec."}},
  };
  for (const Case& c : cases) {
    LookupError error;
    const auto question = Question::make(c.qname, c.qtype, &error);
    ASSERT_TRUE(question);
    const LookupResult r = question->outcome(reply_with(c.qname, c.records, c.qtype));
    if (c.answers.empty()) {
      ASSERT_TRUE(r.error) << c.what;
      EXPECT_EQ(r.error->kind, LookupError::Kind::NoRecords) << c.what;
      // Only aliases the chain followed may be kept, never another name's records.
      for (const AnswerRecord& a : r.answers) EXPECT_EQ(a.type, LDNS_RR_TYPE_CNAME) << c.what;
      continue;
    }
    ASSERT_FALSE(r.error) << c.what;
    std::vector<std::string> texts;
    for (const AnswerRecord& a : r.answers) texts.push_back(a.data);
    EXPECT_EQ(texts, c.answers) << c.what;
  }
}

}  // namespace
}  // namespace qelv::dns
