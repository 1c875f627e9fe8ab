/*
 * Turns printed lines into JSON records by putting a pipe in place of standard output. A thread
 * started by the constructor reads the pipe, cuts it at newlines, converts each line and writes
 * the record to the saved original descriptor. The destructor must restore standard output before
 * joining, because the thread runs until the pipe reports end of file.
 */
#include "json_lines.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace qelv_run {
namespace {

std::string quoted(std::string_view text) {
  std::string out = "\"";
  // Read as unsigned, since a signed char would make bytes from 0x80 up negative and send UTF-8
  // text to the escape branch.
  for (const unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the reader went away; nothing more can be shown
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

std::string line_as_json(std::string_view line) {
  // An empty line has no front(), and strtod, consuming nothing, would leave end at the text's end
  // and let it pass as a number.
  if (line.empty()) return quoted(line);
  const char first = line.front();
  // Our printers write records, arrays and strings as JSON already.
  if (first == '{' || first == '[' || first == '"') return std::string(line);
  if (line == "true" || line == "false" || line == "null") return std::string(line);
  const std::string text(line);
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  // Only a text that strtod used up whole is a number: 12.5 stays as printed, 12ab becomes a
  // string and inf becomes null.
  if (end == text.c_str() + text.size()) return std::isfinite(v) ? text : "null";
  return quoted(line);
}

struct JsonLines::State {
  std::string prefix;
  int saved_stdout = -1;
  std::thread reader;
};

JsonLines::JsonLines(std::string export_name) : state_(std::make_unique<State>()) {
  state_->prefix = "{\"export\":" + quoted(export_name) + ",\"result\":";
  int fds[2];
  if (::pipe(fds) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
  // Text buffered earlier must leave by the original descriptor, or it would be rewritten as a
  // result.
  std::fflush(stdout);
  state_->saved_stdout = ::dup(STDOUT_FILENO);
  ::dup2(fds[1], STDOUT_FILENO);
  ::close(fds[1]);
  const int read_fd = fds[0];
  state_->reader = std::thread([state = state_.get(), read_fd] {
    std::string pending;
    char buffer[4096];
    for (;;) {
      const ssize_t n = ::read(read_fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      pending.append(buffer, static_cast<std::size_t>(n));
      for (std::size_t eol; (eol = pending.find('\n')) != std::string::npos;) {
        write_all(state->saved_stdout,
                  state->prefix + line_as_json(std::string_view(pending).substr(0, eol)) + "}\n");
        pending.erase(0, eol + 1);
      }
    }
    if (!pending.empty())
      write_all(state->saved_stdout, state->prefix + line_as_json(pending) + "}\n");
    ::close(read_fd);
  });
}

JsonLines::~JsonLines() {
  std::fflush(stdout);
  ::dup2(state_->saved_stdout, STDOUT_FILENO);  // closes the pipe's last write end
  // The thread still uses the state and the saved descriptor, so both must outlive it.
  state_->reader.join();
  ::close(state_->saved_stdout);
}

}  // namespace qelv_run
