// Sets or clears an environment variable for the life of the object and puts
// the old value back afterwards. Changing TZ also refreshes the C library's
// zone. Tests only; not thread-safe.
#pragma once

#include <optional>
#include <string>

namespace velmora::spool::testing {

class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::optional<std::string> value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  static void Apply(const std::string& name, const std::optional<std::string>& value);

  std::string name_;
  std::optional<std::string> saved_;
};

}  // namespace velmora::spool::testing
