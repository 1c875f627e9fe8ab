#include "command.h"

namespace qelv_run {
namespace {

int chain_test(void* symbol, const Args& a) {
  print_double(as<double (*)(int32_t, int32_t)>(symbol)(a.i32(0), a.i32(1)));
  return 0;
}

const Registration registration{
    {"b8", "duration_ms threads", chain_test},
    {"b9", "duration_ms threads", chain_test},
    {"b10", "duration_ms threads", chain_test},
};

}  // namespace
}  // namespace qelv_run
