// qelv-run [--lib PATH] [--json] EXPORT [ARGS...]  calls one export of libqelv and prints
//                                                  its result exactly (--json: one JSON
//                                                  object per printed line).
// qelv-run --list                                  lists the exports it knows with their
//                                                  arguments.
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "command.h"
#include "json_lines.h"
#include "lib/export_library.h"

namespace {

int usage() {
  std::fprintf(stderr, "usage: qelv-run [--lib PATH] [--json] EXPORT [ARGS...] | --list\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string library_path = QELV_LIBRARY;
  int i = 1;
  // Options are taken in one fixed order, --lib before --json; whatever follows --json is already
  // the export name.
  if (i < argc && std::strcmp(argv[i], "--lib") == 0) {
    if (i + 1 >= argc) return usage();
    library_path = argv[i + 1];
    i += 2;
  }
  bool json = false;
  if (i < argc && std::strcmp(argv[i], "--json") == 0) {
    json = true;
    ++i;
  }
  if (i >= argc) return usage();
  const std::string name = argv[i++];
  // Answered before the library is opened, so listing works without a loadable library.
  if (name == "--list") {
    for (const auto& c : qelv_run::commands()) std::printf("%s %s\n", c.name, c.usage);
    return 0;
  }
  const qelv_run::Command* command = nullptr;
  // There is no break on a match: if two entries shared a name, the later one would run.
  for (const auto& c : qelv_run::commands())
    if (name == c.name) command = &c;
  if (command == nullptr) {
    std::fprintf(stderr, "qelv-run: unknown export %s\n", name.c_str());
    return 2;
  }
  const qelv::ExportLibrary library(library_path.c_str());
  // Status 1 marks a library that cannot be opened or lacks the symbol; usage errors, unknown
  // names and exceptions give 2.
  if (!library.is_open()) {
    std::fprintf(stderr, "qelv-run: %s\n", library.error().c_str());
    return 1;
  }
  void* symbol = library.symbol(command->name);
  if (symbol == nullptr) {
    std::fprintf(stderr, "qelv-run: %s\n", dlerror());  // the text of the failed dlsym
    return 1;
  }
  try {
    qelv_run::Args args(std::vector<std::string>(argv + i, argv + argc));
    // Declared inside the try block so that an exception destroys it first: standard output is
    // restored and the reader joined before the handler prints its message.
    std::optional<qelv_run::JsonLines> json_lines;
    if (json) json_lines.emplace(command->name);
    const int status = command->run(library, symbol, args);
    // Ends the redirection, if there is one, so that the last records are written before the
    // return; the flush after it serves plain output.
    json_lines.reset();
    std::fflush(stdout);
    return status;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qelv-run: %s: %s (arguments: %s)\n", command->name, e.what(),
                 command->usage);
    return 2;
  }
}
