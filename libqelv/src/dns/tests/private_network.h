// Test helper: puts the test process into a network namespace of its own with only the
// loopback interface, up, so the DNS tests can use port 53 on 127.0.0.0/8 and ::1 and
// nothing they send can leave the machine.
#pragma once

#include <string>

namespace qelv::dns::testing {

// Enters the namespace once per process (before any test thread exists); later calls
// return the first outcome. False, with the reason, when the process may not (not root).
bool enter_private_network(std::string* why);

}  // namespace qelv::dns::testing

// Skips the current test when no private network can be had.
#define QELV_REQUIRE_PRIVATE_NETWORK()                                             \
  do {                                                                             \
    std::string why_;                                                              \
    if (!::qelv::dns::testing::enter_private_network(&why_)) GTEST_SKIP() << why_; \
  } while (0)
