#include "command.h"
#include "qelv.h"

namespace qelv_run {
namespace {

int storage(void* symbol, const Args& a) {
  print_uint(as<unsigned int (*)(int, int, const char*)>(symbol)(a.i32(0), a.i32(1), a.str(2)));
  return 0;
}

int last_error(void* symbol, const Args&) {
  print_json_string(as<const char* (*)()>(symbol)());
  return 0;
}

const Registration registration{
    {"c1", "sequential write dir (MiB/s; about 5 s)", storage},
    {"c1_last_error", "", last_error},
};

}  // namespace
}  // namespace qelv_run
