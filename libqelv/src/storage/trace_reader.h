// Trace replay: requests read from a text trace of lines
//   "<ignored>,<size bytes>,<ignored>,read|write,<offset in 512-byte sectors>,<time us>".
// Lines that do not parse, or whose operation is neither "read" nor "write", are skipped.
// One reader serves every worker, so it hands out lines under a lock.
#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>

namespace qelv::storage {

struct TraceRequest {
  uint64_t offset = 0;
  uint64_t size = 0;
  int32_t op = 0;  // kOpRead or kOpWrite
  uint64_t time_us = 0;
  bool operator==(const TraceRequest&) const = default;
};

class TraceReader {
 public:
  TraceReader() = default;
  ~TraceReader();
  TraceReader(const TraceReader&) = delete;
  TraceReader& operator=(const TraceReader&) = delete;

  // Opens `path` on the first call only; later calls keep the first file and position.
  // Returns whether a trace is open.
  bool open_once(const char* path);

  // The next request, and in `wait_us` how long to sleep first: the time since the
  // previous request's timestamp when this one is later, else 0. False at the end of the
  // trace or when none is open.
  bool next(TraceRequest& request, uint64_t& wait_us);

 private:
  std::mutex mutex_;
  bool opened_ = false;
  std::FILE* file_ = nullptr;
  bool have_time_ = false;
  uint64_t last_time_us_ = 0;
};

// Parses one trace line; false when it is not a request line.
bool parse_trace_line(const char* line, TraceRequest& request);

// The reader of the process, opened at most once.
TraceReader& process_trace_reader();

}  // namespace qelv::storage
