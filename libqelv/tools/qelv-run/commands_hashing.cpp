#include "command.h"

namespace qelv_run {
namespace {

int hash_test(void* symbol, const Args& a) {
  print_double(as<double (*)(int32_t)>(symbol)(a.i32(0)));
  return 0;
}

int gzip_test(void* symbol, const Args& a) {
  print_double(as<double (*)(int32_t, bool)>(symbol)(a.i32(0), a.boolean(1)));
  return 0;
}

// Runs until every loop has met differing output, which a sound machine never does.
int stress_check(void* symbol, const Args&) {
  print_bool(as<bool (*)()>(symbol)());
  return 0;
}

const Registration registration{
    {"b4", "duration_ms", hash_test},
    {"b5", "duration_ms single_thread(0|1)", gzip_test},
    {"s1", "", stress_check},
};

}  // namespace
}  // namespace qelv_run
