// libqelv seen from outside: exactly the listed names are exported, and the exports
// behave as their callers rely on when reached through dlsym.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <string>

#include "lib/exports_testing.h"
#include "qelv.h"

namespace {

using qelv::test_support::library;

// Reads one name per line and skips blank lines. A list that can't be opened gives an empty set,
// which the test below rejects before it compares anything.
std::set<std::string> listed_exports() {
  std::set<std::string> names;
  std::ifstream in(QELV_EXPORT_LIST);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) names.insert(line);
  return names;
}

// Takes the names from the output of nm, which must be on the path. If the command can't be
// started the set is empty and the comparison with the non-empty list fails.
std::set<std::string> dynamic_symbols() {
  std::set<std::string> names;
  const std::string cmd = std::string("nm -D --defined-only ") + QELV_LIBRARY;
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return names;
  char line[512];
  while (std::fgets(line, sizeof line, p)) {
    std::string s(line);
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    // The name is whatever follows the last space: "0000000000001139 T b8" gives "b8". This holds
    // for lines with or without an address.
    const auto space = s.rfind(' ');
    if (space != std::string::npos) names.insert(s.substr(space + 1));
  }
  pclose(p);
  return names;
}

TEST(Library, ExportsExactlyTheListedNames) {
  ASSERT_TRUE(library().is_open());
  const auto listed = listed_exports();
  ASSERT_FALSE(listed.empty());
  EXPECT_EQ(dynamic_symbols(), listed);
  for (const auto& name : listed) EXPECT_NE(library().symbol(name.c_str()), nullptr) << name;
}

TEST(Library, ChainTestsRefuseNonPositiveArgumentsWithoutRunning) {
  struct Case {
    int32_t duration_ms, threads;
  };
  const Case refused[] = {{0, 4}, {1000, 0}, {-5, 4}, {0, 0}, {INT32_MIN, -1}};
  const qelv::NamedExport<decltype(&b8)> chain_tests[] = {
      QELV_NAMED_TEST_EXPORT(b8), QELV_NAMED_TEST_EXPORT(b9), QELV_NAMED_TEST_EXPORT(b10)};
  for (const auto& [name, fn] : chain_tests) {
    // A missing export is skipped here; the comparison with the list reports it if it is listed.
    if (!fn) continue;
    for (const Case& c : refused)
      EXPECT_EQ(fn(c.duration_ms, c.threads), -1.0)
          << name << "(" << c.duration_ms << ", " << c.threads << ")";
    // The smallest arguments above the refused range must give a real result, so a function that
    // refuses everything fails too.
    EXPECT_GT(fn(1, 1), 0.0) << name;
  }
}

}  // namespace
