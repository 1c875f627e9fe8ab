#include "spool_paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>
#include <vector>

namespace velmora::spool {
namespace {

std::string_view Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string_view(value) : std::string_view();
}

// $HOME, or the password database's home directory when HOME is unset.
std::string HomeDirectory() {
  const std::string_view home = Environment("HOME");
  if (!home.empty()) return std::string(home);
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir) {
    return found->pw_dir;
  }
  return {};
}

std::string LocalApplicationData() {
  const std::string_view xdg = Environment("XDG_DATA_HOME");
  if (!xdg.empty() && xdg.front() == '/') return std::string(xdg);
  return HomeDirectory() + "/.local/share";
}

}  // namespace

std::string SpoolPaths::DataDirectory() {
  const std::string_view configured = Environment("VELMORA_DATA_DIR");
  if (!configured.empty()) return std::string(configured);
  std::string folder = LocalApplicationData();
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder + "Velmora";
}

}  // namespace velmora::spool
