/*
 * Checks address parsing, text output and unmapping together: each literal is parsed and the
 * result is compared through its text form, and in places by value.
 */
#include "run/ip_address.h"

#include <gtest/gtest.h>

namespace qelv {
namespace {

TEST(IpAddress, TakesOnlyPlainLiteralsAndWritesTheStandardForm) {
  struct Case {
    const char* text;
    const char* standard;  // nullptr: refused
  };
  // Output is in lower case and shortens a run of zero groups, but a single zero group stays, as
  // in the third case. "127.1" is refused because IPv4 needs all four parts.
  for (const Case& c : std::initializer_list<Case>{
           {"192.0.2.1", "192.0.2.1"},
           {"2001:DB8:0:0:0:0:0:1", "2001:db8::1"},
           {"2001:db8:0:1:1:1:1:1", "2001:db8:0:1:1:1:1:1"},
           {"::ffff:192.0.2.1", "::ffff:192.0.2.1"},
           {"[::1]", nullptr},
           {"127.0.0.1:53", nullptr},
           {"fe80::1%lo", nullptr},
           {" 127.0.0.1", nullptr},
           {"localhost", nullptr},
           {"", nullptr},
           {"127.1", nullptr},
           {"\xFF", nullptr},
       }) {
    const auto address = parse_server_address(c.text);
    if (c.standard == nullptr) {
      EXPECT_FALSE(address) << c.text;
    } else {
      ASSERT_TRUE(address) << c.text;
      EXPECT_EQ(address->to_string(), c.standard) << c.text;
    }
  }
  EXPECT_FALSE(parse_server_address(nullptr));
  // Both end in 1, but they differ in family and in which byte holds it.
  EXPECT_NE(*parse_server_address("::1"), *parse_server_address("0.0.0.1"));
}

TEST(IpAddress, OnlyAnIpv4MappedAddressUnmapsToIpv4) {
  for (const auto& [text, unmapped] : std::initializer_list<std::pair<const char*, const char*>>{
           {"::ffff:10.1.4.2", "10.1.4.2"},
           {"::ffff:0.0.0.0", "0.0.0.0"},
           {"10.1.4.2", "10.1.4.2"},
           {"::10.1.4.2", "::10.1.4.2"},               // IPv4-compatible, not mapped
           {"::ffff:0:10.1.4.2", "::ffff:0:a01:402"},  // IPv4-translated, not mapped
           {"64:ff9b::10.1.4.2", "64:ff9b::a01:402"},
           {"fd03::2", "fd03::2"},
       })
    EXPECT_EQ(parse_server_address(text)->unmapped().to_string(), unmapped) << text;
  // Compares family and all 16 bytes, which the text alone would not show.
  EXPECT_EQ(parse_server_address("::ffff:10.1.4.2")->unmapped(), *parse_server_address("10.1.4.2"));
}

}  // namespace
}  // namespace qelv
