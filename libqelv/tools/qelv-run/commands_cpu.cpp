/*
 * Registers three exports that share one runner, which passes a duration and a thread count and
 * prints the returned double. Registration happens during static initialization.
 */
#include "command.h"

namespace qelv_run {
namespace {

template <typename Fn>
int throughput_test(const qelv::ExportLibrary&, void* symbol, const Args& a) {
  print_double(as<Fn>(symbol)(a.i32(0), a.i32(1)));
  return 0;
}

const Registration registration{
    QELV_RUN_COMMAND(b11, "duration_ms threads", throughput_test),
    QELV_RUN_COMMAND(b12, "duration_ms threads", throughput_test),
    QELV_RUN_COMMAND(b13, "duration_ms threads", throughput_test),
};

}  // namespace
}  // namespace qelv_run
