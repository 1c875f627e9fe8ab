/*
 * Carries error messages from a log handle to its sink, which formats them for syslog or keeps
 * them under a lock.
 */
#include "platform/unified_log.h"

#include <syslog.h>

namespace qelv::platform {

namespace {

class SyslogSink : public LogSink {
 public:
  void writeError(const LogRecord& r) override {
    // The message is an argument, not the format, so a '%' in it is written as it stands.
    syslog(LOG_ERR, "[%s:%s] %s", r.subsystem.c_str(), r.category.c_str(), r.message.c_str());
  }
};

}  // namespace

LogSink& syslogSink() {
  // Built at the first call, so handles made during static initialisation can use it.
  static SyslogSink sink;
  return sink;
}

void RecordingLogSink::writeError(const LogRecord& record) {
  std::lock_guard lock(mutex_);
  records_.push_back(record);
}

std::vector<LogRecord> RecordingLogSink::records() const {
  std::lock_guard lock(mutex_);
  return records_;
}

std::vector<std::string> RecordingLogSink::messages() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> m;
  for (const auto& r : records_) m.push_back(r.message);
  return m;
}

void OsLog::error(std::string message) const {
  sink_->writeError({subsystem_, category_, std::move(message)});
}

}  // namespace qelv::platform
