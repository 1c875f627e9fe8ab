// For the export tests: the built library (QELV_LIBRARY) as an outside caller reaches it,
// through lib/export_library.h; a library that does not open or a missing name fails the
// test and gives null.
#pragma once

#include <gtest/gtest.h>

#include "lib/export_library.h"

namespace qelv::test_support {

// Opened once for the whole test program.
inline const ExportLibrary& library() {
  static const ExportLibrary lib(QELV_LIBRARY);
  EXPECT_TRUE(lib.is_open()) << lib.error();
  return lib;
}

// The export `name` through a pointer of type Fn. Only for a call through another type
// than the declared one, on purpose; QELV_TEST_EXPORT takes the type from qelv.h.
template <typename Fn>
Fn find_export(const char* name) {
  void* symbol = library().symbol(name);
  EXPECT_NE(symbol, nullptr) << name;
  return reinterpret_cast<Fn>(symbol);
}

}  // namespace qelv::test_support

// The export `name` of the library under test, typed as qelv.h declares it.
#define QELV_TEST_EXPORT(name) ::qelv::test_support::find_export<decltype(&::name)>(#name)

// QELV_TEST_EXPORT with its name, as a NamedExport.
#define QELV_NAMED_TEST_EXPORT(name) \
  ::qelv::NamedExport<decltype(&::name)> { #name, QELV_TEST_EXPORT(name) }
