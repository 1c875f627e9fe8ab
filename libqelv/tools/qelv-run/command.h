// The command table of qelv-run: one entry per export, registered by the commands_*.cpp
// files with QELV_RUN_COMMAND, which takes each export's signature from qelv.h.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "lib/export_library.h"
#include "qelv.h"

namespace qelv_run {

// The export's arguments as given on the command line, converted on demand. A missing
// or malformed argument throws std::invalid_argument with a message naming it.
class Args {
 public:
  explicit Args(std::vector<std::string> values) : values_(std::move(values)) {}
  std::size_t size() const { return values_.size(); }
  int32_t i32(std::size_t i) const;
  uint32_t u32(std::size_t i) const;
  int64_t i64(std::size_t i) const;
  uint64_t u64(std::size_t i) const;
  double f64(std::size_t i) const;
  bool boolean(std::size_t i) const;  // 0/1, true/false
  const char* str(std::size_t i) const;

 private:
  const std::string& at(std::size_t i) const;
  std::vector<std::string> values_;
};

struct Command {
  const char* name;
  const char* usage;  // the arguments, e.g. "duration_ms threads"
  // Calls the export found at `symbol` and prints its result on standard output; other
  // exports it needs come from `library`, the library `symbol` was found in.
  // Returns the process exit status.
  int (*run)(const qelv::ExportLibrary& library, void* symbol, const Args& args);
};

std::vector<Command>& commands();

struct Registration {
  Registration(std::initializer_list<Command> list) {
    for (const Command& c : list) commands().push_back(c);
  }
};

// Result printers: one line, records as compact JSON objects.
void print_double(double v);
void print_uint(uint64_t v);
void print_int(int64_t v);
void print_bool(bool v);
void print_json_string(const char* s);  // a C string as a JSON string, null for NULL
// A C string as a JSON string, without a line end.
void print_json_string_inline(const char* s);

// A comma-separated list; "" and "-" are empty.
std::vector<std::string> split(const std::string& list);
// The C string pointers of `items`, valid while `items` lives.
std::vector<const char*> pointers(const std::vector<std::string>& items);

// `found`, the export `name`; throws std::runtime_error when it is null.
template <typename Fn>
Fn required(Fn found, const char* name) {
  if (found == nullptr) throw std::runtime_error(std::string("missing export ") + name);
  return found;
}

template <typename Fn>
Fn as(void* symbol) {
  return reinterpret_cast<Fn>(symbol);
}

}  // namespace qelv_run

// The command for the export `name`: `runner` is a template over the export's pointer
// type and is given the type qelv.h declares, so that a changed signature fails to build.
#define QELV_RUN_COMMAND(name, usage, runner) \
  ::qelv_run::Command(#name, usage, runner<decltype(&::name)>)

// The export `name` of `library` (an ExportLibrary), typed as qelv.h declares it; throws
// std::runtime_error when it is missing.
#define QELV_RUN_EXPORT(library, name) ::qelv_run::required(QELV_EXPORT(library, name), #name)
