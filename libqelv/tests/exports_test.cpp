// libqelv seen from outside: exactly the listed names are exported, and the exports
// behave as their callers rely on when reached through dlsym.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <string>

#include "qelv.h"

namespace {

class Library : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { handle_ = dlopen(QELV_LIBRARY, RTLD_NOW | RTLD_LOCAL); }
  template <typename Fn>
  static Fn symbol(const char* name) {
    void* s = handle_ ? dlsym(handle_, name) : nullptr;
    EXPECT_NE(s, nullptr) << name;
    return reinterpret_cast<Fn>(s);
  }
  static void* handle_;
};
void* Library::handle_ = nullptr;

std::set<std::string> listed_exports() {
  std::set<std::string> names;
  std::ifstream in(QELV_EXPORT_LIST);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) names.insert(line);
  return names;
}

std::set<std::string> dynamic_symbols() {
  std::set<std::string> names;
  const std::string cmd = std::string("nm -D --defined-only ") + QELV_LIBRARY;
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return names;
  char line[512];
  while (std::fgets(line, sizeof line, p)) {
    std::string s(line);
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    const auto space = s.rfind(' ');
    if (space != std::string::npos) names.insert(s.substr(space + 1));
  }
  pclose(p);
  return names;
}

TEST_F(Library, ExportsExactlyTheListedNames) {
  ASSERT_NE(handle_, nullptr) << dlerror();
  const auto listed = listed_exports();
  ASSERT_FALSE(listed.empty());
  EXPECT_EQ(dynamic_symbols(), listed);
  for (const auto& name : listed) EXPECT_NE(dlsym(handle_, name.c_str()), nullptr) << name;
}

TEST_F(Library, ChainTestsRefuseNonPositiveArgumentsWithoutRunning) {
  struct Case {
    int32_t duration_ms, threads;
  };
  const Case refused[] = {{0, 4}, {1000, 0}, {-5, 4}, {0, 0}, {INT32_MIN, -1}};
  for (const char* name : {"b8", "b9", "b10"}) {
    auto fn = symbol<double (*)(int32_t, int32_t)>(name);
    if (!fn) continue;
    for (const Case& c : refused)
      EXPECT_EQ(fn(c.duration_ms, c.threads), -1.0) << name << "(" << c.duration_ms << ", "
                                                    << c.threads << ")";
    EXPECT_GT(fn(1, 1), 0.0) << name;
  }
}

}  // namespace
