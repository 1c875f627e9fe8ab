// Exports of the storage test. Its failures come back as 0; an internal failure that
// reaches the boundary ends the process.
#include "lib/export_guard.h"
#include "qelv.h"
#include "storage/storage_run.h"

extern "C" {

unsigned int c1(int sequential, int write, const char* dir) noexcept {
  return qelv::run_or_abort("c1",
                            [&] { return qelv::storage::storagetest(sequential, write, dir); });
}

const char* c1_last_error(void) noexcept {
  return qelv::run_or_abort("c1_last_error",
                            [] { return qelv::storage::storagetest_last_error(); });
}

}  // extern "C"
