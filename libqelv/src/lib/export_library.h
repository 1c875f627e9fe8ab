// The way into the built library for every program that calls it as an outside program
// does (qelv-run, the benches, the export tests): dlopen, then dlsym, with each export's
// type taken from its declaration in qelv.h. A hand-written type would still compile after
// a change to the header and break the call only at run time.
#pragma once

#include <dlfcn.h>

#include <string>

#include "qelv.h"

namespace qelv {

class ExportLibrary {
 public:
  explicit ExportLibrary(const char* path) : handle_(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {
    if (handle_ == nullptr) error_ = dlerror();
  }
  // Never closed: the library is linked nodelete (oneTBB's workers outlive a dlclose), so
  // closing would unload nothing.
  ExportLibrary(const ExportLibrary&) = delete;
  ExportLibrary& operator=(const ExportLibrary&) = delete;

  bool is_open() const { return handle_ != nullptr; }
  // Why the library did not open; "" when it did.
  const std::string& error() const { return error_; }
  // The address of the export `name`; null when the library or the name is missing.
  void* symbol(const char* name) const { return handle_ ? dlsym(handle_, name) : nullptr; }

 private:
  void* handle_;
  std::string error_;
};

// An export with its name, for a caller that prints the name beside what it found.
template <typename Fn>
struct NamedExport {
  const char* name;
  Fn fn;
};

}  // namespace qelv

// The export `name` of `library` (an ExportLibrary) as a pointer of the type qelv.h
// declares for it; null when it is missing.
#define QELV_EXPORT(library, name) reinterpret_cast<decltype(&::name)>((library).symbol(#name))

// QELV_EXPORT with its name, as a NamedExport.
#define QELV_NAMED_EXPORT(library, name) \
  ::qelv::NamedExport<decltype(&::name)> { #name, QELV_EXPORT(library, name) }
