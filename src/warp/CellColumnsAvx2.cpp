// The AVX2 loops of the cell sampler. Every loop performs the scalar rules' IEEE operations in
// their order, lane by lane (no fused multiply-add), so that it gives its portable twin's
// results exactly; the dispatch in CellSampler.cpp picks them only where HasAvx2() holds.

#include "warp/CpuFeatures.h"

#if MESHMORPH_X86

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstring>

#include "warp/CellColumns.h"
#include "warp/SamplingRules.h"

namespace warp {
namespace {

// The position plus a half of its own sign: truncated, RoundHalfAway's nearest pixel.
__attribute__((target("avx2"), always_inline)) inline __m256d AddHalfAway(__m256d x) {
  return _mm256_add_pd(x, _mm256_or_pd(_mm256_and_pd(x, _mm256_set1_pd(-0.0)), _mm256_set1_pd(0.5)));
}

// ClampToByte lane by lane, with its operations.
__attribute__((target("avx2"), always_inline)) inline __m256d ClampLanes(__m256d sum) {
  const __m256d top = _mm256_set1_pd(255.0), zero = _mm256_setzero_pd();
  sum = _mm256_blendv_pd(sum, top, _mm256_cmp_pd(sum, top, _CMP_GT_OQ));
  sum = _mm256_blendv_pd(sum, zero, _mm256_cmp_pd(sum, zero, _CMP_LT_OQ));
  const __m256d whole = _mm256_round_pd(sum, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
  const __m256d below = _mm256_cmp_pd(_mm256_sub_pd(sum, whole), _mm256_set1_pd(1.0 - wholeNumberSlack), _CMP_GE_OQ);
  return _mm256_blendv_pd(whole, _mm256_add_pd(whole, _mm256_set1_pd(1.0)), below);
}

// RoundToByte lane by lane, with its operations.
__attribute__((target("avx2"), always_inline)) inline __m256d RoundLanes(__m256d sum) {
  const __m256d top = _mm256_set1_pd(255.0), zero = _mm256_setzero_pd();
  sum = _mm256_blendv_pd(sum, top, _mm256_cmp_pd(sum, top, _CMP_GT_OQ));
  sum = _mm256_blendv_pd(sum, zero, _mm256_cmp_pd(sum, zero, _CMP_LT_OQ));
  const __m256d whole = _mm256_round_pd(sum, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
  const __m256d up = _mm256_cmp_pd(_mm256_sub_pd(sum, whole), _mm256_set1_pd(0.5), _CMP_GE_OQ);
  return _mm256_blendv_pd(whole, _mm256_add_pd(whole, _mm256_set1_pd(1.0)), up);
}

// ClampToDeepLevel (truncate true) or RoundToDeepLevel lane by lane, with their operations; the
// loops of AVX-512 take them too.
template <bool truncate>
__attribute__((target("avx2"), always_inline)) inline __m256d DeepLevelLanes(__m256d sum) {
  const __m256d perByte = _mm256_set1_pd(deepLevelsPerByte);
  const __m256d top = _mm256_set1_pd(65535.0), zero = _mm256_setzero_pd();
  __m256d level = _mm256_mul_pd(sum, perByte);
  level = _mm256_blendv_pd(level, top, _mm256_cmp_pd(level, top, _CMP_GT_OQ));
  level = _mm256_blendv_pd(level, zero, _mm256_cmp_pd(level, zero, _CMP_LT_OQ));
  const __m256d whole = _mm256_round_pd(level, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
  const __m256d step = _mm256_set1_pd(truncate ? 1.0 - deepLevelSlack : 0.5);
  const __m256d up = _mm256_cmp_pd(_mm256_sub_pd(level, whole), step, _CMP_GE_OQ);
  return _mm256_div_pd(_mm256_blendv_pd(whole, _mm256_add_pd(whole, _mm256_set1_pd(1.0)), up), perByte);
}

// The lanes of a sum as the storing rule keeps them. The loops that store are made once per
// rule, so that no pixel asks which rule applies.
template <Storing store>
__attribute__((target("avx2"), always_inline)) inline __m256d StoredLanes(__m256d sum) {
  if constexpr (store == Storing::truncateToBytes) return ClampLanes(sum);
  if constexpr (store == Storing::roundToBytes) return RoundLanes(sum);
  if constexpr (store == Storing::truncateToDeepLevels) return DeepLevelLanes<true>(sum);
  if constexpr (store == Storing::roundToDeepLevels) return DeepLevelLanes<false>(sum);
  return sum;
}

// Stores the three lanes of a sum by the rule, and the fourth when the opacity is mapped, with
// the scalar rules' operations.
template <Storing store>
__attribute__((target("avx2"), always_inline)) inline void StoreLanes(const KernelColumn& job, int32_t row,
                                                                       __m256d sum) {
  sum = StoredLanes<store>(sum);
  const __m128 stored = _mm256_cvtpd_ps(sum);
  job.red[row] = _mm_cvtss_f32(stored);
  job.green[row] = _mm_cvtss_f32(_mm_shuffle_ps(stored, stored, 1));
  job.blue[row] = _mm_cvtss_f32(_mm_shuffle_ps(stored, stored, 2));
  if (job.alpha) job.alpha[row] = _mm_cvtss_f32(_mm_shuffle_ps(stored, stored, 3));
}

// The tile positions of the first taps and the kernel phases of four rows, in 32-bit lanes.
struct FourTaps {
  __m128i tx, ty, p, q;
};

// What FindFour needs of a column, in double lanes.
struct TapConstants {
  __m256d zero, almostHalf, countX, countY, lastX, lastY, originX, originY;
  __attribute__((target("avx2"), always_inline)) explicit TapConstants(const KernelColumn& job)
      : zero(_mm256_setzero_pd()), almostHalf(_mm256_set1_pd(0.49999999)),
        countX(_mm256_set1_pd(job.phaseCountX)), countY(_mm256_set1_pd(job.phaseCountY)),
        lastX(_mm256_set1_pd(job.phaseCountX - 1)), lastY(_mm256_set1_pd(job.phaseCountY - 1)),
        originX(_mm256_set1_pd(double(job.tileX + 2))), originY(_mm256_set1_pd(double(job.tileY + 2))) {}
};

// FindTaps' nearest pixel and phases for the four positions from sx and sy, in double lanes
// with the scalar rules' operations (the rounding adds a half of the position's sign and
// truncates).
__attribute__((target("avx2"), always_inline)) inline FourTaps FindFour(const TapConstants& c, const double* sx,
                                                                         const double* sy) {
  constexpr int truncate = _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC;
  const __m256d x = _mm256_loadu_pd(sx), y = _mm256_loadu_pd(sy);
  const __m256d nx = _mm256_round_pd(AddHalfAway(x), truncate);
  const __m256d ny = _mm256_round_pd(AddHalfAway(y), truncate);
  const __m256d p = _mm256_min_pd(
      _mm256_max_pd(_mm256_round_pd(_mm256_mul_pd(_mm256_add_pd(_mm256_sub_pd(nx, x), c.almostHalf), c.countX), truncate),
                    c.zero),
      c.lastX);
  const __m256d q = _mm256_min_pd(
      _mm256_max_pd(_mm256_round_pd(_mm256_mul_pd(_mm256_add_pd(_mm256_sub_pd(ny, y), c.almostHalf), c.countY), truncate),
                    c.zero),
      c.lastY);
  // A tile offset beyond 32 bits converts to INT32_MIN, which the tile test refuses as well.
  return {_mm256_cvttpd_epi32(_mm256_sub_pd(nx, c.originX)), _mm256_cvttpd_epi32(_mm256_sub_pd(ny, c.originY)),
          _mm256_cvttpd_epi32(p), _mm256_cvttpd_epi32(q)};
}

// FindTaps for the four rows from i: the inside rows whose taps lie in the tile are listed in
// job.pending after the found ones, the others in missed.
__attribute__((target("avx2"), always_inline)) inline void ListFour(const KernelColumn& job, int32_t i,
                                                                     const uint8_t* inside, const FourTaps& taps,
                                                                     int32_t* missed, int32_t& missedCount,
                                                                     int32_t& found) {
  alignas(16) int32_t txs[4], tys[4], ps[4], qs[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(txs), taps.tx);
  _mm_store_si128(reinterpret_cast<__m128i*>(tys), taps.ty);
  _mm_store_si128(reinterpret_cast<__m128i*>(ps), taps.p);
  _mm_store_si128(reinterpret_cast<__m128i*>(qs), taps.q);
  for (int lane = 0; lane < 4; ++lane) {
    if (!inside[i + lane]) continue;
    if (!TapsInTile(txs[lane], tys[lane], job.tileW, job.tileH)) {
      missed[missedCount++] = i + lane;
      continue;
    }
    job.pending[found++] = {job.tile + TileOffset(txs[lane], tys[lane], job.tileH),
                            job.kernels + KernelIndex(ps[lane], qs[lane], job.kernelRow), i + lane};
  }
}

// FindTaps four rows at a time.
__attribute__((target("avx2"))) int32_t FindTapsAvx2(const KernelColumn& job, int32_t count, const double* sx,
                                                     const double* sy, const uint8_t* inside, int32_t* missed,
                                                     int32_t& missedCount) {
  const TapConstants constants(job);
  int32_t found = 0;
  missedCount = 0;
  int32_t i = 0;
  for (; i + 4 <= count; i += 4) {
    if (FlagsOfFour(inside + i) == 0) continue;
    ListFour(job, i, inside, FindFour(constants, sx + i, sy + i), missed, missedCount, found);
  }
  return FindTaps(job, i, count, sx, sy, inside, missed, missedCount, found);
}

static_assert(sizeof(KernelTaps) == 24 && offsetof(KernelTaps, kernel) == 8 && offsetof(KernelTaps, row) == 16,
              "FindTapsAvx512 writes the entries as three runs of four 64-bit fields");

// FindTapsAvx2 with AVX-512: four inside rows whose taps all lie in the tile, the usual case,
// are listed with the lanes' own arithmetic and three stores.
__attribute__((target("avx2,avx512f,avx512vl"))) int32_t FindTapsAvx512(const KernelColumn& job, int32_t count,
                                                                       const double* sx, const double* sy,
                                                                       const uint8_t* inside, int32_t* missed,
                                                                       int32_t& missedCount) {
  const TapConstants constants(job);
  const __m128i none = _mm_set1_epi32(-1);
  const __m128i endX = _mm_set1_epi32(int32_t(job.tileW - 4)), endY = _mm_set1_epi32(int32_t(job.tileH - 4));
  const __m128i tileH = _mm_set1_epi32(int32_t(job.tileH)), kernelRow = _mm_set1_epi32(job.kernelRow);
  const __m256i tile = _mm256_set1_epi64x(int64_t(job.tile)), kernels = _mm256_set1_epi64x(int64_t(job.kernels));
  const __m256i lanes = _mm256_setr_epi64x(0, 1, 2, 3);
  // Taps t, kernels k and rows r of the four entries into t0 k0 r0 t1 | k1 r1 t2 k2 | r2 t3 k3 r3,
  // first the two of t and k (indices 4 and up pick k), then r into its places.
  const __m256i tk0 = _mm256_setr_epi64x(0, 4, 0, 1), tk1 = _mm256_setr_epi64x(5, 0, 2, 6),
                tk2 = _mm256_setr_epi64x(0, 3, 7, 0);
  const __m256i r0 = _mm256_setr_epi64x(0, 1, 4, 3), r1 = _mm256_setr_epi64x(0, 5, 2, 3),
                r2 = _mm256_setr_epi64x(6, 1, 2, 7);
  int32_t found = 0;
  missedCount = 0;
  int32_t i = 0;
  for (; i + 4 <= count; i += 4) {
    if (FlagsOfFour(inside + i) == 0) continue;
    const FourTaps taps = FindFour(constants, sx + i, sy + i);
    // TapsInTile in 32-bit lanes, with the ends moved rather than the taps so that nothing
    // overflows.
    const __m128i inTile =
        _mm_and_si128(_mm_and_si128(_mm_cmpgt_epi32(taps.tx, none), _mm_cmpgt_epi32(taps.ty, none)),
                      _mm_and_si128(_mm_cmpgt_epi32(endX, taps.tx), _mm_cmpgt_epi32(endY, taps.ty)));
    if (FlagsOfFour(inside + i) != 15 || _mm_movemask_ps(_mm_castsi128_ps(inTile)) != 0xF) {
      ListFour(job, i, inside, taps, missed, missedCount, found);
      continue;
    }
    // TileOffset and KernelIndex; a tile holds far fewer than 2^31 samples.
    const __m128i offsets = _mm_slli_epi32(_mm_add_epi32(_mm_mullo_epi32(taps.tx, tileH), taps.ty), 2);
    const __m128i indices =
        _mm_mullo_epi32(_mm_add_epi32(_mm_mullo_epi32(taps.p, kernelRow), taps.q), _mm_set1_epi32(25));
    const __m256i t = _mm256_add_epi64(tile, _mm256_slli_epi64(_mm256_cvtepi32_epi64(offsets), 3));
    const __m256i k = _mm256_add_epi64(kernels, _mm256_slli_epi64(_mm256_cvtepi32_epi64(indices), 3));
    const __m256i r = _mm256_add_epi64(_mm256_set1_epi64x(i), lanes);
    __m256i* out = reinterpret_cast<__m256i*>(job.pending + found);
    _mm256_storeu_si256(out, _mm256_permutex2var_epi64(_mm256_permutex2var_epi64(t, tk0, k), r0, r));
    _mm256_storeu_si256(out + 1, _mm256_permutex2var_epi64(_mm256_permutex2var_epi64(t, tk1, k), r1, r));
    _mm256_storeu_si256(out + 2, _mm256_permutex2var_epi64(_mm256_permutex2var_epi64(t, tk2, k), r2, r));
    found += 4;
  }
  return FindTaps(job, i, count, sx, sy, inside, missed, missedCount, found);
}

// The portable loop's sums with the three channels in the lanes of one register, four pixels
// at a time so that their chains of additions overlap. The products and sums are the scalar
// ones, lane by lane.
template <Storing store>
__attribute__((target("avx2"))) void SumTapsAvx2(const KernelColumn& job, int32_t found) {
  const int64_t stride = job.tileH * 4;
  for (int32_t k = 0; k < found; k += 4) {
    // A last group of fewer than four repeats its last pixel and stores only its own.
    const int32_t inGroup = std::min(found - k, 4);
    const KernelTaps& p0 = job.pending[k];
    const KernelTaps& p1 = job.pending[k + std::min(1, inGroup - 1)];
    const KernelTaps& p2 = job.pending[k + std::min(2, inGroup - 1)];
    const KernelTaps& p3 = job.pending[k + std::min(3, inGroup - 1)];
    __m256d sum0 = _mm256_setzero_pd(), sum1 = sum0, sum2 = sum0, sum3 = sum0;
    const double *taps0 = p0.taps, *taps1 = p1.taps, *taps2 = p2.taps, *taps3 = p3.taps;
    const double *kernel0 = p0.kernel, *kernel1 = p1.kernel, *kernel2 = p2.kernel, *kernel3 = p3.kernel;
    for (int m = 0; m < 5; ++m) {
#pragma GCC unroll 5
      for (int n = 0; n < 5; ++n) {
        sum0 = _mm256_add_pd(sum0, _mm256_mul_pd(_mm256_broadcast_sd(kernel0 + n), _mm256_loadu_pd(taps0 + 4 * n)));
        sum1 = _mm256_add_pd(sum1, _mm256_mul_pd(_mm256_broadcast_sd(kernel1 + n), _mm256_loadu_pd(taps1 + 4 * n)));
        sum2 = _mm256_add_pd(sum2, _mm256_mul_pd(_mm256_broadcast_sd(kernel2 + n), _mm256_loadu_pd(taps2 + 4 * n)));
        sum3 = _mm256_add_pd(sum3, _mm256_mul_pd(_mm256_broadcast_sd(kernel3 + n), _mm256_loadu_pd(taps3 + 4 * n)));
        // An empty statement that keeps the compiler from loading every tap of a row ahead and
        // spilling; it changes no value.
        __asm__("" : "+x"(sum0), "+x"(sum1), "+x"(sum2), "+x"(sum3));
      }
      taps0 += stride, taps1 += stride, taps2 += stride, taps3 += stride;
      kernel0 += 5, kernel1 += 5, kernel2 += 5, kernel3 += 5;
    }
    StoreLanes<store>(job, p0.row, sum0);
    if (inGroup > 1) StoreLanes<store>(job, p1.row, sum1);
    if (inGroup > 2) StoreLanes<store>(job, p2.row, sum2);
    if (inGroup > 3) StoreLanes<store>(job, p3.row, sum3);
  }
}

// The sums of four pixels with the registers of AVX-512: each kernel row is read once and its
// weights spread over the lanes by permutes, which spares the loads that bound the AVX2 loop.
// With sharedRows the taps of pixel j are those of the first pixel j rows further down the
// tile (pixels on consecutive source rows of one column), and the eight tile rows they span
// are read once for all four.
template <bool sharedRows>
__attribute__((target("avx2,avx512f,avx512vl"), always_inline)) inline void SumFourAvx512(
    const KernelTaps* const pixel[4], int64_t stride, __m256d sums[4]) {
  for (int j = 0; j < 4; ++j) sums[j] = _mm256_setzero_pd();
  for (int m = 0; m < 5; ++m) {
    __m256d weights[4], rows[8];
    for (int j = 0; j < 4; ++j) weights[j] = _mm256_loadu_pd(pixel[j]->kernel + m * 5);
    if constexpr (sharedRows) {
      for (int t = 0; t < 8; ++t) rows[t] = _mm256_loadu_pd(pixel[0]->taps + m * stride + 4 * t);
    }
#define MESHMORPH_TAP_STEP(n, weight)                                                                    \
  for (int j = 0; j < 4; ++j) {                                                                          \
    const __m256d taps = sharedRows ? rows[j + n] : _mm256_loadu_pd(pixel[j]->taps + m * stride + 4 * n); \
    sums[j] = _mm256_add_pd(sums[j], _mm256_mul_pd(weight, taps));                                       \
  }
    MESHMORPH_TAP_STEP(0, _mm256_permute4x64_pd(weights[j], 0x00))
    MESHMORPH_TAP_STEP(1, _mm256_permute4x64_pd(weights[j], 0x55))
    MESHMORPH_TAP_STEP(2, _mm256_permute4x64_pd(weights[j], 0xAA))
    MESHMORPH_TAP_STEP(3, _mm256_permute4x64_pd(weights[j], 0xFF))
    MESHMORPH_TAP_STEP(4, _mm256_broadcast_sd(pixel[j]->kernel + m * 5 + 4))
#undef MESHMORPH_TAP_STEP
  }
}

// ClampLanes with the comparisons in mask registers.
__attribute__((target("avx2,avx512f,avx512vl"), always_inline)) inline __m256d ClampLanesAvx512(__m256d sum) {
  const __m256d top = _mm256_set1_pd(255.0), zero = _mm256_setzero_pd();
  sum = _mm256_mask_blend_pd(_mm256_cmp_pd_mask(sum, top, _CMP_GT_OQ), sum, top);
  sum = _mm256_mask_blend_pd(_mm256_cmp_pd_mask(sum, zero, _CMP_LT_OQ), sum, zero);
  const __m256d whole = _mm256_round_pd(sum, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
  const __mmask8 below =
      _mm256_cmp_pd_mask(_mm256_sub_pd(sum, whole), _mm256_set1_pd(1.0 - wholeNumberSlack), _CMP_GE_OQ);
  return _mm256_mask_add_pd(whole, below, whole, _mm256_set1_pd(1.0));
}

// RoundLanes with the comparisons in mask registers.
__attribute__((target("avx2,avx512f,avx512vl"), always_inline)) inline __m256d RoundLanesAvx512(__m256d sum) {
  const __m256d top = _mm256_set1_pd(255.0), zero = _mm256_setzero_pd();
  sum = _mm256_mask_blend_pd(_mm256_cmp_pd_mask(sum, top, _CMP_GT_OQ), sum, top);
  sum = _mm256_mask_blend_pd(_mm256_cmp_pd_mask(sum, zero, _CMP_LT_OQ), sum, zero);
  const __m256d whole = _mm256_round_pd(sum, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
  const __mmask8 up = _mm256_cmp_pd_mask(_mm256_sub_pd(sum, whole), _mm256_set1_pd(0.5), _CMP_GE_OQ);
  return _mm256_mask_add_pd(whole, up, whole, _mm256_set1_pd(1.0));
}

// StoredLanes with the comparisons in mask registers.
template <Storing store>
__attribute__((target("avx2,avx512f,avx512vl"), always_inline)) inline __m256d StoredLanesAvx512(__m256d sum) {
  if constexpr (store == Storing::truncateToBytes) return ClampLanesAvx512(sum);
  if constexpr (store == Storing::roundToBytes) return RoundLanesAvx512(sum);
  if constexpr (store == Storing::truncateToDeepLevels) return DeepLevelLanes<true>(sum);
  if constexpr (store == Storing::roundToDeepLevels) return DeepLevelLanes<false>(sum);
  return sum;
}

// SumTapsAvx2 with the registers of AVX-512. Four pixels on consecutive rows of the column
// also store their values, kept by the job's rule, as runs of four floats per plane.
template <Storing store>
__attribute__((target("avx2,avx512f,avx512vl"))) void SumTapsAvx512(const KernelColumn& job, int32_t found) {
  const int64_t stride = job.tileH * 4;
  for (int32_t k = 0; k < found; k += 4) {
    const int32_t inGroup = std::min(found - k, 4);
    const KernelTaps* const pixel[4] = {&job.pending[k], &job.pending[k + std::min(1, inGroup - 1)],
                                        &job.pending[k + std::min(2, inGroup - 1)],
                                        &job.pending[k + std::min(3, inGroup - 1)]};
    __m256d sums[4];
    if (inGroup == 4 && pixel[1]->taps == pixel[0]->taps + 4 && pixel[2]->taps == pixel[0]->taps + 8 &&
        pixel[3]->taps == pixel[0]->taps + 12) {
      SumFourAvx512<true>(pixel, stride, sums);
    } else {
      SumFourAvx512<false>(pixel, stride, sums);
    }
    // The rows of a column's pixels only grow, so four rows three apart are consecutive.
    const int32_t row = pixel[0]->row;
    if (inGroup < 4 || pixel[3]->row != row + 3) {
      for (int j = 0; j < inGroup; ++j) StoreLanes<store>(job, pixel[j]->row, sums[j]);
      continue;
    }
    __m128 lanes[4];
    for (int j = 0; j < 4; ++j) lanes[j] = _mm256_cvtpd_ps(StoredLanesAvx512<store>(sums[j]));
    _MM_TRANSPOSE4_PS(lanes[0], lanes[1], lanes[2], lanes[3]);
    _mm_storeu_ps(job.red + row, lanes[0]);
    _mm_storeu_ps(job.green + row, lanes[1]);
    _mm_storeu_ps(job.blue + row, lanes[2]);
    if (job.alpha) _mm_storeu_ps(job.alpha + row, lanes[3]);
  }
}

}  // namespace

// The tap lists of FindTapsAvx2, summed by the widest loop the processor has.
__attribute__((target("avx2"))) int32_t KernelColumnAvx2(const KernelColumn& job, int32_t count, const double* sx,
                                                         const double* sy, const uint8_t* inside, int32_t* missed) {
  int32_t missedCount;
  if (HasAvx512()) {
    const int32_t found = FindTapsAvx512(job, count, sx, sy, inside, missed, missedCount);
    switch (job.store) {
      case Storing::asIs:
        SumTapsAvx512<Storing::asIs>(job, found);
        break;
      case Storing::truncateToBytes:
        SumTapsAvx512<Storing::truncateToBytes>(job, found);
        break;
      case Storing::roundToBytes:
        SumTapsAvx512<Storing::roundToBytes>(job, found);
        break;
      case Storing::truncateToDeepLevels:
        SumTapsAvx512<Storing::truncateToDeepLevels>(job, found);
        break;
      case Storing::roundToDeepLevels:
        SumTapsAvx512<Storing::roundToDeepLevels>(job, found);
        break;
    }
  } else {
    const int32_t found = FindTapsAvx2(job, count, sx, sy, inside, missed, missedCount);
    switch (job.store) {
      case Storing::asIs:
        SumTapsAvx2<Storing::asIs>(job, found);
        break;
      case Storing::truncateToBytes:
        SumTapsAvx2<Storing::truncateToBytes>(job, found);
        break;
      case Storing::roundToBytes:
        SumTapsAvx2<Storing::roundToBytes>(job, found);
        break;
      case Storing::truncateToDeepLevels:
        SumTapsAvx2<Storing::truncateToDeepLevels>(job, found);
        break;
      case Storing::roundToDeepLevels:
        SumTapsAvx2<Storing::roundToDeepLevels>(job, found);
        break;
    }
  }
  return missedCount;
}

// Interleave3Portable four rows per step.
__attribute__((target("avx2"))) void Interleave3Avx2(const float* red, const float* green, const float* blue,
                                                     int64_t count, double* out) {
  const __m256d zero = _mm256_setzero_pd();
  int64_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m256d r = _mm256_cvtps_pd(_mm_loadu_ps(red + i));
    const __m256d g = _mm256_cvtps_pd(_mm_loadu_ps(green + i));
    const __m256d b = _mm256_cvtps_pd(_mm_loadu_ps(blue + i));
    const __m256d rgLow = _mm256_unpacklo_pd(r, g), rgHigh = _mm256_unpackhi_pd(r, g);
    const __m256d bLow = _mm256_unpacklo_pd(b, zero), bHigh = _mm256_unpackhi_pd(b, zero);
    double* at = out + i * 4;
    _mm256_storeu_pd(at, _mm256_permute2f128_pd(rgLow, bLow, 0x20));
    _mm256_storeu_pd(at + 4, _mm256_permute2f128_pd(rgHigh, bHigh, 0x20));
    _mm256_storeu_pd(at + 8, _mm256_permute2f128_pd(rgLow, bLow, 0x31));
    _mm256_storeu_pd(at + 12, _mm256_permute2f128_pd(rgHigh, bHigh, 0x31));
  }
  Interleave3Portable(red + i, green + i, blue + i, count - i, out + i * 4);
}

// Four rows at a time, with the rounding of RoundHalfAway (a half of the position's sign added,
// then truncated) in double lanes. Where the four rows all lie inside and read one source
// column within eight rows of the first one's (a smooth map nearly everywhere), each plane is
// read with one load of eight samples and one permute, and stored four at a time; other rows
// are read one by one.
__attribute__((target("avx2"))) void NearestColumnAvx2(float* const* const from[4], float* const to[4],
                                                          int32_t count, int32_t sourceHeight, const double* sx,
                                                          const double* sy, const uint8_t* inside) {
  const int planes = from[3] ? 4 : 3;
  float* const* const source[4] = {from[0], from[1], from[2], from[3]};
  float* const out[4] = {to[0], to[1], to[2], to[3]};
  const __m128i seven = _mm_set1_epi32(7);
  for (int32_t i = 0; i < count; i += 4) {
    const int fourInside = FlagsOfFour(inside + i) & RowsBefore(count - i);
    if (fourInside == 0) continue;
    const __m256d x = _mm256_loadu_pd(sx + i), y = _mm256_loadu_pd(sy + i);
    const __m128i nx = _mm256_cvttpd_epi32(AddHalfAway(x));
    const __m128i ny = _mm256_cvttpd_epi32(AddHalfAway(y));
    const int32_t firstX = _mm_cvtsi128_si32(nx), firstY = _mm_cvtsi128_si32(ny);
    const __m128i offsets = _mm_sub_epi32(ny, _mm_set1_epi32(firstY));
    // Each row's offset from the first row in 0 .. 7, as one unsigned comparison.
    const __m128i outOfReach = _mm_cmpgt_epi32(_mm_xor_si128(offsets, _mm_set1_epi32(INT32_MIN)),
                                               _mm_xor_si128(seven, _mm_set1_epi32(INT32_MIN)));
    const __m128i otherColumn = _mm_xor_si128(_mm_cmpeq_epi32(nx, _mm_set1_epi32(firstX)), _mm_set1_epi32(-1));
    if (fourInside == 15 && firstY <= sourceHeight - 8 &&
        _mm_testz_si128(_mm_or_si128(outOfReach, otherColumn), _mm_set1_epi32(-1))) {
      const __m256i lanes = _mm256_castsi128_si256(offsets);
      for (int c = 0; c < planes; ++c) {
        const __m256 eight = _mm256_loadu_ps(source[c][firstX] + firstY);
        _mm_storeu_ps(out[c] + i, _mm256_castps256_ps128(_mm256_permutevar8x32_ps(eight, lanes)));
      }
      continue;
    }
    alignas(16) int32_t nxs[4], nys[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(nxs), nx);
    _mm_store_si128(reinterpret_cast<__m128i*>(nys), ny);
    for (int lane = 0; lane < 4; ++lane) {
      if (!(fourInside >> lane & 1)) continue;
      for (int c = 0; c < planes; ++c) out[c][i + lane] = source[c][nxs[lane]][nys[lane]];
    }
  }
}

}  // namespace warp

#endif
