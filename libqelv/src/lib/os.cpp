// Exports of the process-spawn and file-creation tests. An internal failure ends the
// process; expected failures come back as -1.0.
#include "lib/export_guard.h"
#include "os/export_rules.h"
#include "os/file_creation.h"
#include "os/process_spawn.h"
#include "qelv.h"

using namespace qelv::os;

extern "C" {

double os1(uint64_t count, uint64_t memory_mib, uint64_t env_vars, uint64_t concurrency) noexcept {
  return qelv::run_or_abort("os1", [&] {
    const SpawnArguments a = clamp_spawn_arguments(count, memory_mib, env_vars, concurrency);
    return run_process_spawn_test(a.count, a.memory_mib, a.env_vars, a.concurrency);
  });
}

double os2(uint64_t file_count, uint64_t file_size, uint64_t threads, uint32_t kind,
           uint32_t mode) noexcept {
  return qelv::run_or_abort("os2", [&] {
    return run_file_creation_test(file_count, file_size, threads, file_kind_from_selector(kind),
                                  content_kind_from_selector(mode));
  });
}

}  // extern "C"
