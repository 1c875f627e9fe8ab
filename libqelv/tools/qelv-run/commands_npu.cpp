// The neural-engine tests: prints the JSON text that d3 or d2 returns and releases it
// with d2_free, as a caller must.
#include <cstdio>

#include "command.h"
#include "qelv.h"

namespace qelv_run {
namespace {

template <typename Fn>
int npu_text(const qelv::ExportLibrary& library, void* symbol, const Args& a) {
  auto release = QELV_RUN_EXPORT(library, d2_free);
  char* text = as<Fn>(symbol)(a.str(0), a.f64(1));
  std::printf("%s\n", text != nullptr ? text : "null");
  release(text);
  return text != nullptr ? 0 : 1;
}

const Registration registration{
    QELV_RUN_COMMAND(d3, "model_path seconds (prints {\"t\":TOPS,\"n\":streams})", npu_text),
    QELV_RUN_COMMAND(d2, "model_path seconds (prints the latencies in ms)", npu_text),
};

}  // namespace
}  // namespace qelv_run
