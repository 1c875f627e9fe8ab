// qelv-run's --json form: every line a command prints becomes one JSON object naming the
// export, {"export":"b8","result":837021257.78724539}, so that scripts read results
// without knowing each export's printed form.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace qelv_run {

// The JSON value a printed line stands for: records and numbers as they are, a non-finite
// number as null, anything else as a JSON string.
std::string line_as_json(std::string_view line);

// From construction on, standard output goes through a pipe whose lines are rewritten as
// {"export":NAME,"result":VALUE}; the destructor flushes and restores the stream, after
// the last line has been written.
class JsonLines {
 public:
  explicit JsonLines(std::string export_name);
  ~JsonLines();
  JsonLines(const JsonLines&) = delete;
  JsonLines& operator=(const JsonLines&) = delete;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace qelv_run
