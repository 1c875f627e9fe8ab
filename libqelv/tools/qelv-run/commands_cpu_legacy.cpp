/*
 * Registers three more exports taking a duration and a thread count; the returned double is
 * printed as it is, including the -1 of a refusal.
 */
#include "command.h"

namespace qelv_run {
namespace {

template <typename Fn>
int chain_test(const qelv::ExportLibrary&, void* symbol, const Args& a) {
  print_double(as<Fn>(symbol)(a.i32(0), a.i32(1)));
  return 0;
}

const Registration registration{
    QELV_RUN_COMMAND(b8, "duration_ms threads", chain_test),
    QELV_RUN_COMMAND(b9, "duration_ms threads", chain_test),
    QELV_RUN_COMMAND(b10, "duration_ms threads", chain_test),
};

}  // namespace
}  // namespace qelv_run
