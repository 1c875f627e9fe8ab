// The unified system log, shaped like the calls the neural-engine tests make: a handle
// made from a subsystem and a category, and error-level messages written through it. On
// Linux the messages go to syslog(3) at LOG_ERR, tagged "[subsystem:category]"; tests
// give the handle a recording sink instead.
#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace qelv::platform {

struct LogRecord {
  std::string subsystem;
  std::string category;
  std::string message;
};

class LogSink {
 public:
  virtual ~LogSink() = default;
  virtual void writeError(const LogRecord& record) = 0;
};

// The process's syslog connection; it never calls openlog, which belongs to the host program.
LogSink& syslogSink();

// Keeps every record, for tests to read. Safe to write from several threads.
class RecordingLogSink : public LogSink {
 public:
  void writeError(const LogRecord& record) override;
  std::vector<LogRecord> records() const;
  std::vector<std::string> messages() const;

 private:
  mutable std::mutex mutex_;
  std::vector<LogRecord> records_;
};

class OsLog {
 public:
  OsLog(std::string subsystem, std::string category, LogSink& sink = syslogSink())
      : subsystem_(std::move(subsystem)), category_(std::move(category)), sink_(&sink) {}
  const std::string& subsystem() const { return subsystem_; }
  const std::string& category() const { return category_; }
  void error(std::string message) const;

 private:
  std::string subsystem_;
  std::string category_;
  LogSink* sink_;
};

}  // namespace qelv::platform
