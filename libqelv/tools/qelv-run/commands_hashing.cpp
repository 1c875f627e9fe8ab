#include "command.h"

namespace qelv_run {
namespace {

template <typename Fn>
int hash_test(const qelv::ExportLibrary&, void* symbol, const Args& a) {
  print_double(as<Fn>(symbol)(a.i32(0)));
  return 0;
}

template <typename Fn>
int gzip_test(const qelv::ExportLibrary&, void* symbol, const Args& a) {
  print_double(as<Fn>(symbol)(a.i32(0), a.boolean(1)));
  return 0;
}

// Runs until every loop has met differing output, which a sound machine never does.
template <typename Fn>
int stress_check(const qelv::ExportLibrary&, void* symbol, const Args&) {
  print_bool(as<Fn>(symbol)());
  return 0;
}

const Registration registration{
    QELV_RUN_COMMAND(b4, "duration_ms", hash_test),
    QELV_RUN_COMMAND(b5, "duration_ms single_thread(0|1)", gzip_test),
    QELV_RUN_COMMAND(s1, "", stress_check),
};

}  // namespace
}  // namespace qelv_run
