#include "dns/signed_set.h"

#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <utility>

namespace qelv::dns {
namespace {

struct KeyListFree {
  void operator()(ldns_key_list* l) const { ldns_key_list_free(l); }
};

// A zone key of sec., made for the test, and a record set of the zone signed with it.
struct SignedZone {
  std::unique_ptr<ldns_key_list, KeyListFree> keys{ldns_key_list_new()};
  RrList dnskeys = new_list();
  SignedSet set;

  SignedZone() {
    ldns_key* key = ldns_key_new_frm_algorithm(LDNS_SIGN_ECDSAP256SHA256, 256);
    EXPECT_NE(key, nullptr);
    ldns_key_set_pubkey_owner(key, ldns_dname_new_frm_str("sec."));
    ldns_key_set_flags(key, LDNS_KEY_ZONE_KEY | LDNS_KEY_SEP_KEY);
    ldns_rr* dnskey = ldns_key2rr(key);
    ldns_key_set_keytag(key, ldns_calc_keytag(dnskey));
    ldns_rr_list_push_rr(dnskeys.get(), dnskey);
    ldns_key_list_push_key(keys.get(), key);
    ldns_rr* a = nullptr;
    EXPECT_EQ(ldns_rr_new_frm_str(&a, "www.sec. 300 IN A 192.0.2.1", 0, nullptr, nullptr),
              LDNS_STATUS_OK);
    ldns_rr_list_push_rr(set.records.get(), a);
    set.signatures.reset(ldns_sign_public(set.records.get(), keys.get()));
  }

  // `count` copies of the real signature whose signature bytes are wrong, put first.
  void forge_first(std::size_t count) {
    RrList signatures = new_list();
    for (std::size_t i = 0; i < count; ++i) {
      push_clone(signatures.get(), ldns_rr_list_rr(set.signatures.get(), 0));
      ldns_rr* forged = ldns_rr_list_rr(signatures.get(), i);
      ldns_rdf* bytes = ldns_rr_rdf(forged, 8);
      ldns_rdf_data(bytes)[0] ^= 0xFF;
    }
    for (std::size_t i = 0; i < ldns_rr_list_rr_count(set.signatures.get()); ++i)
      push_clone(signatures.get(), ldns_rr_list_rr(set.signatures.get(), i));
    set.signatures = std::move(signatures);
  }
};

TEST(HoldingSignature, IsTheOneThatHoldsAmongFewTried) {
  struct Case {
    std::size_t forged_first;
    bool holds;
  };
  // Beyond the cap the valid signature is never tried: the set is refused, cheaply.
  const Case cases[] = {
      {0, true}, {kMaxSignaturesPerSet - 1, true}, {kMaxSignaturesPerSet, false}, {200, false}};
  const Rdf zone(ldns_dname_new_frm_str("sec."));
  for (const Case& c : cases) {
    SignedZone signed_zone;
    signed_zone.forge_first(c.forged_first);
    const ldns_rr* sig = holding_signature(signed_zone.set, signed_zone.dnskeys.get(), zone.get());
    if (!c.holds) {
      EXPECT_EQ(sig, nullptr) << c.forged_first;
      continue;
    }
    // The valid one, after the forgeries: its labels and signer are what count.
    EXPECT_EQ(sig, ldns_rr_list_rr(signed_zone.set.signatures.get(), c.forged_first))
        << c.forged_first;
  }
}

// `decoys` keys with the zone key's tag and algorithm but other key bytes (bytes swapped
// between even offsets of the record data keep the tag's checksum), then the zone key.
RrList keys_after_decoys(const SignedZone& zone, std::size_t decoys) {
  RrList keys = new_list();
  const ldns_rr* real = ldns_rr_list_rr(zone.dnskeys.get(), 0);
  for (std::size_t i = 0; i < decoys; ++i) {
    push_clone(keys.get(), real);
    ldns_rr* decoy = ldns_rr_list_rr(keys.get(), i);
    uint8_t* key = ldns_rdf_data(ldns_rr_rdf(decoy, 3));  // the public key, at offset 4
    std::swap(key[0], key[2 * (i + 1)]);
    EXPECT_EQ(ldns_calc_keytag(decoy), ldns_calc_keytag(real));
  }
  push_clone(keys.get(), real);
  return keys;
}

TEST(HoldingSignature, IsTriedWithFewKeysOfItsTag) {
  const Rdf zone(ldns_dname_new_frm_str("sec."));
  for (auto [decoys, holds] :
       {std::pair{kMaxKeysPerSignature - 1, true}, std::pair{kMaxKeysPerSignature, false}}) {
    SignedZone signed_zone;
    const RrList keys = keys_after_decoys(signed_zone, decoys);
    EXPECT_EQ(holding_signature(signed_zone.set, keys.get(), zone.get()) != nullptr, holds)
        << decoys;
  }
}

TEST(HoldingSignature, KeysOfAnotherZoneHoldNothing) {
  SignedZone signed_zone;
  const Rdf other(ldns_dname_new_frm_str("other."));
  EXPECT_EQ(holding_signature(signed_zone.set, signed_zone.dnskeys.get(), other.get()), nullptr);
}

TEST(SignatureLifetime, EndsAtTheSignaturesExpiry) {
  ldns_rr* raw = nullptr;
  ASSERT_EQ(ldns_rr_new_frm_str(&raw,
                                "sec. 3600 IN RRSIG DNSKEY 13 1 3600 20270101000100 "
                                "20261201000000 12345 sec. AAAA",
                                0, nullptr, nullptr),
            LDNS_STATUS_OK);
  const Rr sig(raw);
  std::tm expiry{};
  expiry.tm_year = 2027 - 1900;
  expiry.tm_mon = 0;
  expiry.tm_mday = 1;
  expiry.tm_min = 1;
  const std::time_t expires = timegm(&expiry);
  EXPECT_EQ(lifetime_under(sig.get(), 3600, expires - 60), 60u);
  EXPECT_EQ(lifetime_under(sig.get(), 30, expires - 60), 30u);
  EXPECT_EQ(lifetime_under(sig.get(), 3600, expires), 0u);
  EXPECT_EQ(lifetime_under(sig.get(), 3600, expires + 86400), 0u);
}

}  // namespace
}  // namespace qelv::dns
