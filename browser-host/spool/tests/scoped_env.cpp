#include "scoped_env.h"

#include <stdlib.h>
#include <time.h>

namespace velmora::spool::testing {

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
  if (const char* old = getenv(name_.c_str())) saved_ = old;
  Apply(name_, value);
}

ScopedEnv::~ScopedEnv() { Apply(name_, saved_); }

void ScopedEnv::Apply(const std::string& name, const std::optional<std::string>& value) {
  if (value) {
    setenv(name.c_str(), value->c_str(), 1);
  } else {
    unsetenv(name.c_str());
  }
  if (name == "TZ") tzset();
}

}  // namespace velmora::spool::testing
