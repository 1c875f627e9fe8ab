// Where the spool database and the status file live.
#pragma once

#include <string>

namespace velmora::spool {

class SpoolPaths {
 public:
  // `VELMORA_DATA_DIR` when it is set and not empty, unchanged; else "Velmora"
  // in the user's local application-data folder, which on Linux is
  // `$XDG_DATA_HOME` when that is an absolute path, else "~/.local/share".
  // Reads the environment on every call and creates nothing.
  static std::string DataDirectory();
};

}  // namespace velmora::spool
