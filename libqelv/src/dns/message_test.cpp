#include "dns/message.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "dns/ldns_include.h"

namespace qelv::dns {
namespace {

// The query as ldns's own packet writer makes it, the form the hand-written one must match.
std::vector<uint8_t> ldns_query(const char* fqdn, uint16_t type, uint16_t id, bool dnssec_ok) {
  ldns_pkt* pkt = ldns_pkt_query_new(ldns_dname_new_frm_str(fqdn), static_cast<ldns_rr_type>(type),
                                     LDNS_RR_CLASS_IN, LDNS_RD);
  ldns_pkt_set_id(pkt, id);
  if (dnssec_ok) {
    ldns_pkt_set_edns_udp_size(pkt, 1232);
    ldns_pkt_set_edns_do(pkt, true);
  }
  uint8_t* wire = nullptr;
  std::size_t size = 0;
  EXPECT_EQ(ldns_pkt2wire(&wire, pkt, &size), LDNS_STATUS_OK);
  std::vector<uint8_t> bytes(wire, wire + size);
  std::free(wire);
  ldns_pkt_free(pkt);
  return bytes;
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

}  // namespace
}  // namespace qelv::dns
