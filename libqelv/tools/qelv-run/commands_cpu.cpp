#include "command.h"

namespace qelv_run {
namespace {

int throughput_test(void* symbol, const Args& a) {
  print_double(as<double (*)(int32_t, int32_t)>(symbol)(a.i32(0), a.i32(1)));
  return 0;
}

const Registration registration{
    {"b11", "duration_ms threads", throughput_test},
    {"b12", "duration_ms threads", throughput_test},
    {"b13", "duration_ms threads", throughput_test},
};

}  // namespace
}  // namespace qelv_run
