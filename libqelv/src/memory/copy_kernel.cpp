#include "memory/copy_kernel.h"

#include <emmintrin.h>
#include <xmmintrin.h>

namespace qelv {

void a(void* dst, const void* src, int64_t count) {
  auto* d = static_cast<__m128i*>(dst);
  auto* s = static_cast<const __m128i*>(src);
  // Counted in blocks, in unsigned arithmetic: stepping a signed count down by 64 would
  // overflow for counts near INT64_MIN, which the compiler may assume cannot happen.
  uint64_t blocks = count <= 0 ? 1 : (static_cast<uint64_t>(count) + 63) / 64;
  do {
    // Prefetches never fault, so they may reach past the end of the source; the
    // addresses are formed as integers because they may lie outside the object.
    const uintptr_t ahead = reinterpret_cast<uintptr_t>(s) + PREFETCH_DISTANCE;
    _mm_prefetch(reinterpret_cast<const char*>(ahead), _MM_HINT_NTA);
    _mm_prefetch(reinterpret_cast<const char*>(ahead + 32), _MM_HINT_NTA);
    const __m128i x0 = _mm_load_si128(s);
    const __m128i x1 = _mm_load_si128(s + 1);
    const __m128i x2 = _mm_load_si128(s + 2);
    const __m128i x3 = _mm_load_si128(s + 3);
    _mm_stream_si128(d, x0);
    _mm_stream_si128(d + 1, x1);
    _mm_stream_si128(d + 2, x2);
    _mm_stream_si128(d + 3, x3);
    s += 4;
    d += 4;
  } while (--blocks != 0);
}

}  // namespace qelv
