#include "storage/storage_options.h"

#include <cstring>

namespace qelv::storage {

StorageOptions opt;

bool store_mode_settings(StorageOptions& o, int sequential, int write, const char* dir) {
  if (dir == nullptr || dir[0] == '\0') return false;
  // An empty folder would put the scratch file in the root folder; a path that does not
  // fit would be cut and land somewhere else.
  const std::size_t scratch_path = std::strlen(dir) + 1 + std::strlen(kScratchFileName);
  if (scratch_path >= kPathCapacity) return false;
  std::memcpy(o.szPath, dir, std::strlen(dir) + 1);
  o.qwFileSize = 1'048'576;
  o.qwBlockSize = sequential ? 4'194'304 : 4'096;
  o.qwQueueDepth = sequential ? 8 : 1;
  o.qwSeconds = 5;
  o.dblReadFraction = write ? 0.0 : 1.0;
  o.chPattern = sequential ? 's' : 'r';
  o.dwPrewrite = 1;
  o.qwAlign = 4'096;
  return true;
}

}  // namespace qelv::storage
