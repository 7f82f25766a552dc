#pragma once
// Runtime choice of the vector paths: the build stays portable, and machines with AVX2 take
// the wide loops. Every wide loop performs the same IEEE operations in the same order as its
// portable twin (no fused multiply-add), so both give identical results.

#if defined(__x86_64__) || defined(__i386__)
#define MESHMORPH_X86 1
#include <immintrin.h>
#else
#define MESHMORPH_X86 0
#endif

namespace warp {

// Tests turn the wide loops off to check the portable ones on the same machine, and the
// widest ones off to check the AVX2 ones.
inline bool wideLoopsAllowed = true;
inline bool widestLoopsAllowed = true;

inline bool HasAvx2() {
#if MESHMORPH_X86
  static const bool avx2 = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
  return avx2 && wideLoopsAllowed;
#else
  return false;
#endif
}

// AVX-512 with its 256-bit forms: the same lanes as AVX2, twice the registers.
inline bool HasAvx512() {
#if MESHMORPH_X86
  static const bool avx512 =
      (__builtin_cpu_init(), __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl"));
  return avx512 && widestLoopsAllowed && HasAvx2();
#else
  return false;
#endif
}

}  // namespace warp
