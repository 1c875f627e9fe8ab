// Exports of the hashing and compression tests and of the stress check.
#include "hashing/blake3_throughput.h"
#include "hashing/gzip_throughput.h"
#include "hashing/stress_check.h"
#include "lib/export_guard.h"
#include "qelv.h"

// qelv.h declares b5 with a one-byte bool, of which only the low byte of its register
// is defined. This definition takes the whole 32-bit register under the same symbol and
// decides on its low byte itself, so that neither the caller's upper bits nor the
// compiler's assumptions about them can turn false into true.
extern "C" __attribute__((visibility("default"))) double b5_from_register(
    int32_t duration_ms, uint32_t single_thread_register) noexcept __asm__("b5");

extern "C" {

double b4(int32_t duration_ms) noexcept {
  return qelv::run_caught("b4", [&] { return qelv::test1(duration_ms); });
}

double b5_from_register(int32_t duration_ms, uint32_t single_thread_register) noexcept {
  const bool single_thread = (single_thread_register & 0xFF) != 0;
  return qelv::run_caught("b5", [&] { return qelv::test2(duration_ms, single_thread); });
}

bool s1(void) noexcept {
  return qelv::run_or_abort("s1", [] { return qelv::stress_all_processors(); });
}

}  // extern "C"
