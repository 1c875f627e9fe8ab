#include "dns/denial.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace qelv::dns {
namespace {

RrList records_of(const std::vector<std::string>& texts) {
  RrList list = new_list();
  for (const std::string& text : texts) {
    ldns_rr* rr = nullptr;
    EXPECT_EQ(ldns_rr_new_frm_str(&rr, text.c_str(), 300, nullptr, nullptr), LDNS_STATUS_OK)
        << text;
    if (rr != nullptr) ldns_rr_list_push_rr(list.get(), rr);
  }
  return list;
}

Rdf dname(const char* text) { return Rdf(ldns_dname_new_frm_str(text)); }

TEST(DenialRecords, AWildcardAnswersOnlyWhereItsParentIsTheClosestEncloser) {
  struct Case {
    const char* what;
    std::vector<std::string> records;
    const char* name;
    uint8_t source_labels;  // of the wildcard's parent
    bool holds;
  };
  const Case cases[] = {
      {"the wildcard's own record covers the name",
       {"*.w.sec. NSEC x.w.sec. A RRSIG NSEC"},
       "host.w.sec.",
       2,
       true},
      {"covered between two names of the wildcard's parent",
       {"b.w.sec. NSEC c.w.sec. A RRSIG NSEC"},
       "bb.w.sec.",
       2,
       true},
      // b.w.sec exists, so *.w.sec cannot answer for a name below it.
      {"covered below an existing name",
       {"b.w.sec. NSEC c.w.sec. A RRSIG NSEC"},
       "a.b.w.sec.",
       2,
       false},
      {"not covered", {"x.w.sec. NSEC z.w.sec. A RRSIG NSEC"}, "host.w.sec.", 2, false},
  };
  const Rdf zone = dname("sec.");
  for (const Case& c : cases) {
    const RrList records = records_of(c.records);
    const Rdf name = dname(c.name);
    EXPECT_EQ(DenialRecords(records.get(), zone.get()).no_closer_match(name.get(), c.source_labels),
              c.holds)
        << c.what;
  }
}

TEST(DenialRecords, NsecProvesNamesAndTypesAbsent) {
  const Rdf zone = dname("sec.");
  const RrList records =
      records_of({"sec. NSEC a.sec. SOA NS RRSIG NSEC DNSKEY", "a.sec. NSEC z.sec. A RRSIG NSEC"});
  const DenialRecords denial(records.get(), zone.get());
  EXPECT_TRUE(denial.nxdomain(dname("m.sec.").get()));
  EXPECT_FALSE(denial.nxdomain(dname("a.sec.").get()));
  EXPECT_TRUE(denial.nodata(dname("a.sec.").get(), LDNS_RR_TYPE_AAAA));
  EXPECT_FALSE(denial.nodata(dname("a.sec.").get(), LDNS_RR_TYPE_A));
}

// The hashed owner name of `name` in zone sec.
std::string hashed(const char* name, uint16_t iterations) {
  const Rdf plain = dname(name);
  Rdf hash(ldns_nsec3_hash_name(plain.get(), 1, iterations, 0, nullptr));
  char* text = ldns_rdf2str(hash.get());
  std::string label(text);
  std::free(text);
  return label.substr(0, label.size() - 1);  // without the root's dot
}

// A chain of two NSEC3 records in zone sec.: the apex and one name, with `algorithm` and
// `iterations`; every other name's hash falls between them.
std::vector<std::string> nsec3_chain(int algorithm, uint16_t iterations) {
  const std::string apex = hashed("sec.", iterations);
  const std::string other = hashed("zzz.sec.", iterations);
  const std::string parameters =
      " NSEC3 " + std::to_string(algorithm) + " 0 " + std::to_string(iterations) + " - ";
  return {apex + ".sec." + parameters + other + " SOA NS RRSIG DNSKEY NSEC3PARAM",
          other + ".sec." + parameters + apex + " A RRSIG"};
}

TEST(DenialRecords, Nsec3ProofsNeedTheOneHashAndFewIterations) {
  struct Case {
    const char* what;
    int algorithm;
    uint16_t iterations;
    bool holds;
  };
  const Case cases[] = {
      {"no extra iterations", 1, 0, true},
      {"at the limit", 1, kMaxNsec3Iterations, true},
      {"above the limit", 1, kMaxNsec3Iterations + 1, false},
      // Each name hashed 65535 times per record would take a second per lookup.
      {"the most iterations", 1, 65535, false},
      {"an unknown hash algorithm", 7, 0, false},
  };
  const Rdf zone = dname("sec.");
  const Rdf deep = dname("a.b.c.d.e.f.g.h.i.j.k.sec.");
  for (const Case& c : cases) {
    const RrList records = records_of(nsec3_chain(c.algorithm, c.iterations));
    const DenialRecords denial(records.get(), zone.get());
    bool nxdomain = false;
    EXPECT_NO_THROW(nxdomain = denial.nxdomain(deep.get())) << c.what;
    EXPECT_EQ(nxdomain, c.holds) << c.what;
    bool nodata = false;
    EXPECT_NO_THROW(nodata = denial.nodata(dname("zzz.sec.").get(), LDNS_RR_TYPE_AAAA)) << c.what;
    EXPECT_EQ(nodata, c.holds) << c.what;
  }
}

TEST(DenialRecords, RecordsWithManySaltsSpendTheHashBudgetAndProveNothing) {
  // Each record with a salt of its own makes every name hashed anew: past the budget the
  // proof fails instead of hashing on.
  std::vector<std::string> texts;
  const std::string apex = hashed("sec.", 0);
  const std::string other = hashed("zzz.sec.", 0);
  for (std::size_t i = 0; i <= kMaxNsec3Hashes; ++i) {
    char salt[8];
    std::snprintf(salt, sizeof salt, "%04zx", i);
    texts.push_back(apex + ".sec. NSEC3 1 0 0 " + salt + " " + other + " A");
  }
  for (const std::string& text : nsec3_chain(1, 0)) texts.push_back(text);
  const RrList records = records_of(texts);
  const Rdf zone = dname("sec.");
  EXPECT_FALSE(DenialRecords(records.get(), zone.get()).nxdomain(dname("a.b.sec.").get()));
  // The chain alone proves it.
  const RrList chain = records_of(nsec3_chain(1, 0));
  EXPECT_TRUE(DenialRecords(chain.get(), zone.get()).nxdomain(dname("a.b.sec.").get()));
}

}  // namespace
}  // namespace qelv::dns
