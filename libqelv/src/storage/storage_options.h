// The storage test's options: one process-wide record whose defaults describe a general
// load (several workers, distributions, a trace replay). Each storage test call stores the
// few fields its four modes need and leaves the rest at their defaults.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qelv::storage {

inline constexpr char kScratchFileName[] = "velmora.deleteme";
inline constexpr std::size_t kPathCapacity = 1000;  // szPath and the worker's path buffer

struct StorageOptions {
  uint64_t qwThreads = 1;
  uint64_t qwSeconds = 180;
  double dblReadFraction = 1.0;  // a draw at or above it makes a write
  uint64_t qwFileSize = 1'048'576;
  uint64_t qwBufferSize = 1'048'576;
  uint64_t qwBlockSize = 8'192;
  uint64_t qwQueueDepth = 16;  // at most 16 are used
  uint64_t qwThinkTime = 0;    // microseconds per batch
  uint64_t qwAlign = 512;
  uint64_t qwSlowMs = 5'000;
  char chPattern = 'r';  // 'r' random offsets, anything else sequential
  char chBlockDist = 'f';
  char chQueueDist = 'f';
  char chThinkDist = 'f';
  char chPathMode = 'f';  // kept for the record's shape; nothing reads it
  char szPath[kPathCapacity] = "/Volumes/disk0";
  int32_t dwPrewrite = 0;
  int32_t dwCache = 0;  // 0: the file cache is off for the scratch file
  int32_t dwPathIsFile = 0;
  int32_t dwReplay = 0;
  char szReplayPath[kPathCapacity] = "";
};

// The process-wide record the exports run with.
extern StorageOptions opt;

// Stores the settings of one mode into `o`. Returns false, leaving `o` unchanged, when
// `dir` is null or empty or its scratch-file path would not fit the path buffer.
bool store_mode_settings(StorageOptions& o, int sequential, int write, const char* dir);

}  // namespace qelv::storage
