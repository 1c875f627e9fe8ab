/*
 * Passes the numeric arguments of two operating-system benchmarks straight to their exports and
 * prints the double each returns. The kind and mode ranges appear only in the usage text; nothing
 * here enforces them.
 */
#include "command.h"

namespace qelv_run {
namespace {

template <typename Fn>
int process_spawn(const qelv::ExportLibrary&, void* symbol, const Args& a) {
  print_double(as<Fn>(symbol)(a.u64(0), a.u64(1), a.u64(2), a.u64(3)));
  return 0;
}

template <typename Fn>
int file_creation(const qelv::ExportLibrary&, void* symbol, const Args& a) {
  print_double(as<Fn>(symbol)(a.u64(0), a.u64(1), a.u64(2), a.u32(3), a.u32(4)));
  return 0;
}

const Registration registration{
    QELV_RUN_COMMAND(os1, "count memory_mib env_vars concurrency", process_spawn),
    QELV_RUN_COMMAND(os2, "file_count file_size threads kind(0-6) mode(0-4)", file_creation),
};

}  // namespace
}  // namespace qelv_run
