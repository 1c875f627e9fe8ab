/*
 * Registers two exports as commands. Each handler turns the looked-up symbol into a callable of
 * the export's type, calls it, prints the result and reports status 0.
 */
#include "command.h"
#include "qelv.h"

namespace qelv_run {
namespace {

template <typename Fn>
int storage(const qelv::ExportLibrary&, void* symbol, const Args& a) {
  print_uint(as<Fn>(symbol)(a.i32(0), a.i32(1), a.str(2)));
  return 0;
}

template <typename Fn>
int last_error(const qelv::ExportLibrary&, void* symbol, const Args&) {
  print_json_string(as<Fn>(symbol)());
  return 0;
}

const Registration registration{
    QELV_RUN_COMMAND(c1, "sequential write dir (MiB/s; about 5 s)", storage),
    QELV_RUN_COMMAND(c1_last_error, "", last_error),
};

}  // namespace
}  // namespace qelv_run
