/*
 * Works out once which vector instructions are usable and keeps the answer for later callers.
 */
#include "platform/cpu_features.h"

#include <cpuid.h>

#include <cstdint>

namespace qelv {
namespace {

uint64_t read_xcr0() {
  uint32_t eax = 0, edx = 0;
  // ECX 0 selects XCR0. The instruction faults unless the OSXSAVE bit is set, so detect() checks
  // that bit before calling here.
  __asm__ volatile("xgetbv" : "=a"(eax), "=d"(edx) : "c"(0));
  return (static_cast<uint64_t>(edx) << 32) | eax;
}

CpuFeatures detect() {
  CpuFeatures f;
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return f;
  const bool osxsave = ecx & bit_OSXSAVE;
  const bool cpu_avx = ecx & bit_AVX;
  const bool cpu_fma = ecx & bit_FMA;
  if (!osxsave || !cpu_avx) return f;
  constexpr uint64_t kXmmYmmState = 0x6;
  // Both state bits must be set; a nonzero test would accept one alone.
  if ((read_xcr0() & kXmmYmmState) != kXmmYmmState) return f;
  f.avx = true;
  f.fma = cpu_fma;
  // Returns 0 when leaf 7 is not supported, which leaves avx2 false.
  if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) f.avx2 = ebx & bit_AVX2;
  return f;
}

}  // namespace

const CpuFeatures& cpu_features() {
  static const CpuFeatures features = detect();
  return features;
}

}  // namespace qelv
