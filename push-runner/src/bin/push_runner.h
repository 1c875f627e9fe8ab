// velmora-push-runner: started as "push-runner <cli-path> <collector-push args...>", it
// checks every argument after the tool's path against the whitelist, resolves the path,
// opens the tool, checks the code signature of the tool (or of the application bundle
// that holds it) against the pinned team, reading the tool through that descriptor, and
// replaces itself with the tool started from the same descriptor (fexecve). Every
// refusal prints one line beginning "push-runner: " on standard error: status 2 for a
// usage error or a refused argument, 1 for a failed signature check or a failed start.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace push_runner {

// Runs the launcher over its command line (program name first). Returns the exit status
// when it refuses; on success the process becomes the tool and it does not return.
int run_push_runner(const std::vector<std::string>& command_line);

// The path whose signature counts for a resolved tool path: up to and including the
// first ".app" component that a "/" follows (the outermost bundle), else the path itself.
std::string signature_check_path(std::string_view resolved_path);

// The tool's argument vector: NUL-terminated strings and a null entry.
class ToolArgv {
 public:
  // Nothing if an element holds a NUL byte, which no real command line can carry.
  static std::optional<ToolArgv> build(std::vector<std::string> elements);
  // Moving keeps the strings where they are (a vector hands over its buffer), so the
  // pointers stay valid.
  ToolArgv(ToolArgv&&) = default;
  char* const* data() const { return pointers_.data(); }
  size_t size() const { return elements_.size(); }

 private:
  explicit ToolArgv(std::vector<std::string> elements);
  std::vector<std::string> elements_;
  std::vector<char*> pointers_;
};

}  // namespace push_runner
