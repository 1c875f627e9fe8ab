#include "run/ip_address.h"

#include <gtest/gtest.h>

namespace qelv {
namespace {

TEST(IpAddress, TakesOnlyPlainLiteralsAndWritesTheStandardForm) {
  struct Case {
    const char* text;
    const char* standard;  // nullptr: refused
  };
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
  EXPECT_NE(*parse_server_address("::1"), *parse_server_address("0.0.0.1"));
}

}  // namespace
}  // namespace qelv
