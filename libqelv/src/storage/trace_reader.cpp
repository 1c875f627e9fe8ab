/*
 * Turns a text trace into requests that several workers can draw from one shared position.
 * open_once has to succeed before next can return anything; next then reads on under the lock
 * until parse_trace_line accepts a line.
 */
#include "storage/trace_reader.h"

#include <cstring>

#include "storage/request_generator.h"

namespace qelv::storage {
namespace {

constexpr uint64_t kSector = 512;
constexpr std::size_t kLineCapacity = 1000;  // lines of up to 999 characters

}  // namespace

TraceReader::~TraceReader() {
  if (file_ != nullptr) std::fclose(file_);
}

bool TraceReader::open_once(const char* path) {
  std::lock_guard lock(mutex_);
  if (!opened_) {
    // Set before the open is tried, so a failure is final too and a later path is not attempted.
    opened_ = true;
    file_ = std::fopen(path, "re");
  }
  return file_ != nullptr;
}

bool parse_trace_line(const char* line, TraceRequest& request) {
  unsigned long long ignored1 = 0, sector = 0, time_us = 0;
  unsigned long size = 0, ignored3 = 0;
  char op[8];  // the width keeps a long field inside; such a field is then no match
  if (std::sscanf(line, "%llu,%lu,%lu,%7[^,],%llu,%llu", &ignored1, &size, &ignored3, op, &sector,
                  &time_us) != 6)
    return false;
  if (std::strcmp(op, "read") == 0)
    request.op = kOpRead;
  else if (std::strcmp(op, "write") == 0)
    request.op = kOpWrite;
  else
    return false;
  // Refused lines return before any field is written. Sector 8 becomes byte 8 * 512 = 4,096.
  request.size = size;
  request.offset = sector * kSector;
  request.time_us = time_us;
  return true;
}

bool TraceReader::next(TraceRequest& request, uint64_t& wait_us) {
  std::lock_guard lock(mutex_);
  if (file_ == nullptr) return false;
  char line[kLineCapacity];
  while (std::fgets(line, sizeof line, file_) != nullptr) {
    if (!parse_trace_line(line, request)) continue;
    // The first request has no predecessor and waits 0. The caller sleeps after the lock is
    // released, so a pause does not hold up other workers.
    wait_us = have_time_ && request.time_us > last_time_us_ ? request.time_us - last_time_us_ : 0;
    have_time_ = true;
    last_time_us_ = request.time_us;
    return true;
  }
  return false;
}

TraceReader& process_trace_reader() {
  static TraceReader reader;
  return reader;
}

}  // namespace qelv::storage
