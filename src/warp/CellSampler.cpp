#include "warp/CellSampler.h"

#include <algorithm>
#include <cstring>

#include "warp/CpuFeatures.h"
#include "warp/SamplingRules.h"

namespace warp {
namespace {

// A tile holds 32 bytes per pixel; a cell whose source box needs more than 64 MB of tile takes
// the slow path instead.
constexpr int64_t maxTilePixels = int64_t(1) << 21;

// What the column loops need of a cell: the tile, the packed kernels and where to store. The
// outputs are indexed by row within the column run (0 = firstY).
struct KernelColumn {
  const double* tile;
  int64_t tileX, tileY, tileW, tileH;
  const double* kernels;
  int phaseCountX, phaseCountY, kernelRow;
  bool clamp;
  float* red;
  float* green;
  float* blue;
  KernelTaps* pending;  // scratch of count entries
};

// The tile offset of the taps around (nx, ny), or -1 when they are not all in the tile.
inline int64_t TapsOffset(const KernelColumn& job, int64_t nx, int64_t ny) {
  const int64_t tx = nx - 2 - job.tileX;
  const int64_t ty = ny - 2 - job.tileY;
  if (tx < 0 || ty < 0 || tx + 4 >= job.tileW || ty + 4 >= job.tileH) return -1;
  return (tx * job.tileH + ty) * 4;
}

inline const double* KernelFor(const KernelColumn& job, int64_t nx, int64_t ny, double sx, double sy) {
  const int p = KernelPhase(nx, sx, job.phaseCountX);
  const int q = KernelPhase(ny, sy, job.phaseCountY);
  return job.kernels + (size_t(p) * size_t(job.kernelRow) + size_t(q)) * 25;
}

// Lists in job.pending, after the found entries already there, the taps and kernel of every
// inside row from `from` on whose taps lie in the tile, and the other inside rows in missed
// (counted by missedCount). Returns the new count found.
int32_t FindTaps(const KernelColumn& job, int32_t from, int32_t count, const double* sx, const double* sy,
                 const uint8_t* inside, int32_t* missed, int32_t& missedCount, int32_t found) {
  for (int32_t i = from; i < count; ++i) {
    if (!inside[i]) continue;
    const int64_t nx = RoundHalfAway(sx[i]);
    const int64_t ny = RoundHalfAway(sy[i]);
    const int64_t offset = TapsOffset(job, nx, ny);
    if (offset < 0) {
      missed[missedCount++] = i;
      continue;
    }
    job.pending[found++] = {job.tile + offset, KernelFor(job, nx, ny, sx[i], sy[i]), i};
  }
  return found;
}

// Each channel accumulated from 0 over the taps, m outer and n inner, as SampleAt does.
void SumTaps(const double* taps, int64_t columnStride, const double* kernel, double sums[3]) {
  double s0 = 0.0, s1 = 0.0, s2 = 0.0;
  for (int m = 0; m < 5; ++m) {
    const double* column = taps + m * columnStride;
    for (int n = 0; n < 5; ++n) {
      const double weight = kernel[m * 5 + n];
      s0 += weight * column[4 * n];
      s1 += weight * column[4 * n + 1];
      s2 += weight * column[4 * n + 2];
    }
  }
  sums[0] = s0;
  sums[1] = s1;
  sums[2] = s2;
}

// Samples the inside rows of a column whose source and destination are both colour; the rows
// whose taps leave the tile are handed back in missed. Returns how many.
int32_t KernelColumnPortable(const KernelColumn& job, int32_t count, const double* sx, const double* sy,
                             const uint8_t* inside, int32_t* missed) {
  int32_t missedCount = 0;
  const int32_t found = FindTaps(job, 0, count, sx, sy, inside, missed, missedCount, 0);
  for (int32_t k = 0; k < found; ++k) {
    const KernelTaps& pixel = job.pending[k];
    double sums[3];
    SumTaps(pixel.taps, job.tileH * 4, pixel.kernel, sums);
    if (job.clamp) {
      for (double& sum : sums) sum = ClampToByte(sum);
    }
    job.red[pixel.row] = float(sums[0]);
    job.green[pixel.row] = float(sums[1]);
    job.blue[pixel.row] = float(sums[2]);
  }
  return missedCount;
}

#if MESHMORPH_X86
// Clamps (when asked) and stores the three lanes of a sum with the scalar rules' operations.
__attribute__((target("avx2"), always_inline)) inline void StoreLanes(const KernelColumn& job, int32_t row,
                                                                       __m256d sum) {
  if (job.clamp) {
    const __m256d top = _mm256_set1_pd(255.0), zero = _mm256_setzero_pd();
    sum = _mm256_blendv_pd(sum, top, _mm256_cmp_pd(sum, top, _CMP_GT_OQ));
    sum = _mm256_blendv_pd(sum, zero, _mm256_cmp_pd(sum, zero, _CMP_LT_OQ));
    const __m256d whole = _mm256_round_pd(sum, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    const __m256d below = _mm256_cmp_pd(_mm256_sub_pd(sum, whole), _mm256_set1_pd(1.0 - wholeNumberSlack), _CMP_GE_OQ);
    sum = _mm256_blendv_pd(whole, _mm256_add_pd(whole, _mm256_set1_pd(1.0)), below);
  }
  const __m128 stored = _mm256_cvtpd_ps(sum);
  job.red[row] = _mm_cvtss_f32(stored);
  job.green[row] = _mm_cvtss_f32(_mm_shuffle_ps(stored, stored, 1));
  job.blue[row] = _mm_cvtss_f32(_mm_shuffle_ps(stored, stored, 2));
}

// FindTaps four rows at a time: the nearest pixel, phases and tile check in double lanes, with
// the scalar rules' operations (the rounding adds a half of the position's sign and truncates).
__attribute__((target("avx2"))) int32_t FindTapsAvx2(const KernelColumn& job, int32_t count, const double* sx,
                                                     const double* sy, const uint8_t* inside, int32_t* missed,
                                                     int32_t& missedCount) {
  const __m256d signBit = _mm256_set1_pd(-0.0), half = _mm256_set1_pd(0.5), zero = _mm256_setzero_pd();
  const __m256d almostHalf = _mm256_set1_pd(0.49999999);
  const __m256d countX = _mm256_set1_pd(job.phaseCountX), countY = _mm256_set1_pd(job.phaseCountY);
  const __m256d lastX = _mm256_set1_pd(job.phaseCountX - 1), lastY = _mm256_set1_pd(job.phaseCountY - 1);
  const __m256d originX = _mm256_set1_pd(double(job.tileX + 2)), originY = _mm256_set1_pd(double(job.tileY + 2));
  const __m256d limitX = _mm256_set1_pd(double(job.tileW - 5)), limitY = _mm256_set1_pd(double(job.tileH - 5));
  constexpr int truncate = _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC;
  int32_t found = 0;
  missedCount = 0;
  int32_t i = 0;
  for (; i + 4 <= count; i += 4) {
    uint32_t any;
    std::memcpy(&any, inside + i, sizeof any);
    if (!any) continue;
    const __m256d x = _mm256_loadu_pd(sx + i), y = _mm256_loadu_pd(sy + i);
    const __m256d nx = _mm256_round_pd(_mm256_add_pd(x, _mm256_or_pd(_mm256_and_pd(x, signBit), half)), truncate);
    const __m256d ny = _mm256_round_pd(_mm256_add_pd(y, _mm256_or_pd(_mm256_and_pd(y, signBit), half)), truncate);
    const __m256d p = _mm256_min_pd(
        _mm256_max_pd(_mm256_round_pd(_mm256_mul_pd(_mm256_add_pd(_mm256_sub_pd(nx, x), almostHalf), countX), truncate),
                      zero),
        lastX);
    const __m256d q = _mm256_min_pd(
        _mm256_max_pd(_mm256_round_pd(_mm256_mul_pd(_mm256_add_pd(_mm256_sub_pd(ny, y), almostHalf), countY), truncate),
                      zero),
        lastY);
    const __m256d tx = _mm256_sub_pd(nx, originX), ty = _mm256_sub_pd(ny, originY);
    const __m256d inTile = _mm256_and_pd(
        _mm256_and_pd(_mm256_cmp_pd(tx, zero, _CMP_GE_OQ), _mm256_cmp_pd(ty, zero, _CMP_GE_OQ)),
        _mm256_and_pd(_mm256_cmp_pd(tx, limitX, _CMP_LE_OQ), _mm256_cmp_pd(ty, limitY, _CMP_LE_OQ)));
    const int tileMask = _mm256_movemask_pd(inTile);
    alignas(16) int32_t txs[4], tys[4], ps[4], qs[4];
    // Lanes outside the tile may not convert; they are never read.
    _mm_store_si128(reinterpret_cast<__m128i*>(txs), _mm256_cvttpd_epi32(_mm256_blendv_pd(zero, tx, inTile)));
    _mm_store_si128(reinterpret_cast<__m128i*>(tys), _mm256_cvttpd_epi32(_mm256_blendv_pd(zero, ty, inTile)));
    _mm_store_si128(reinterpret_cast<__m128i*>(ps), _mm256_cvttpd_epi32(p));
    _mm_store_si128(reinterpret_cast<__m128i*>(qs), _mm256_cvttpd_epi32(q));
    for (int lane = 0; lane < 4; ++lane) {
      if (!inside[i + lane]) continue;
      if (!(tileMask >> lane & 1)) {
        missed[missedCount++] = i + lane;
        continue;
      }
      job.pending[found++] = {job.tile + (int64_t(txs[lane]) * job.tileH + tys[lane]) * 4,
                              job.kernels + (size_t(ps[lane]) * size_t(job.kernelRow) + size_t(qs[lane])) * 25,
                              i + lane};
    }
  }
  return FindTaps(job, i, count, sx, sy, inside, missed, missedCount, found);
}

// The portable loop with the three channels in the lanes of one register, four pixels at a
// time so that their chains of additions overlap. The products, sums, comparisons, truncation
// and float conversion are the scalar ones, lane by lane.
__attribute__((target("avx2"))) int32_t KernelColumnAvx2(const KernelColumn& job, int32_t count, const double* sx,
                                                         const double* sy, const uint8_t* inside, int32_t* missed) {
  int32_t missedCount;
  const int32_t found = FindTapsAvx2(job, count, sx, sy, inside, missed, missedCount);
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
    StoreLanes(job, p0.row, sum0);
    if (inGroup > 1) StoreLanes(job, p1.row, sum1);
    if (inGroup > 2) StoreLanes(job, p2.row, sum2);
    if (inGroup > 3) StoreLanes(job, p3.row, sum3);
  }
  return missedCount;
}
#endif

// Red, green and blue runs of count floats into count groups of four doubles (the fourth 0).
void Interleave3Portable(const float* red, const float* green, const float* blue, int64_t count, double* out) {
  for (int64_t i = 0; i < count; ++i) {
    out[i * 4] = red[i];
    out[i * 4 + 1] = green[i];
    out[i * 4 + 2] = blue[i];
    out[i * 4 + 3] = 0.0;
  }
}

#if MESHMORPH_X86
// The same, four rows per step.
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

// The nearest samples of a colour column into colour, four rows at a time, with the rounding
// of RoundHalfAway (a half of the position's sign added, then truncated) in double lanes; the
// rest of the column is left to the caller. The positions of inside rows lie in the image.
__attribute__((target("avx2"))) int32_t NearestColumnAvx2(float* const* const from[3], float* const to[3],
                                                          int32_t count, const double* sx, const double* sy,
                                                          const uint8_t* inside) {
  const __m256d signBit = _mm256_set1_pd(-0.0), half = _mm256_set1_pd(0.5);
  float* const* red = from[0];
  float* const* green = from[1];
  float* const* blue = from[2];
  int32_t i = 0;
  for (; i + 4 <= count; i += 4) {
    uint32_t any;
    std::memcpy(&any, inside + i, sizeof any);
    if (!any) continue;
    const __m256d x = _mm256_loadu_pd(sx + i), y = _mm256_loadu_pd(sy + i);
    alignas(16) int32_t nx[4], ny[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(nx),
                    _mm256_cvttpd_epi32(_mm256_add_pd(x, _mm256_or_pd(_mm256_and_pd(x, signBit), half))));
    _mm_store_si128(reinterpret_cast<__m128i*>(ny),
                    _mm256_cvttpd_epi32(_mm256_add_pd(y, _mm256_or_pd(_mm256_and_pd(y, signBit), half))));
    for (int lane = 0; lane < 4; ++lane) {
      if (!inside[i + lane]) continue;
      to[0][i + lane] = red[nx[lane]][ny[lane]];
      to[1][i + lane] = green[nx[lane]][ny[lane]];
      to[2][i + lane] = blue[nx[lane]][ny[lane]];
    }
  }
  return i;
}
#else
constexpr auto KernelColumnAvx2 = KernelColumnPortable;
constexpr auto Interleave3Avx2 = Interleave3Portable;
#endif

}  // namespace

CCellSampler::CCellSampler(CResampleEngine& engine, CResampleEngine::CScratch& scratch,
                           const image::CImageRecord& source, image::CImageRecord& destination, double minX,
                           double maxX, double minY, double maxY)
    : engine(engine), scratch(scratch), source(source), destination(destination), useKernel(engine.useKernel) {
  if (source.width < 1 || source.height < 1) return;
  const int channels = source.colour ? 3 : 1;
  if (source.colour) {
    sourcePlanes[0] = source.red.data;
    sourcePlanes[1] = source.green.data;
    sourcePlanes[2] = source.blue.data;
  } else {
    sourcePlanes[0] = source.grey.data;
  }
  for (int c = 0; c < channels; ++c) {
    if (!sourcePlanes[c]) return;
  }
  if (destination.colour) {
    destinationPlanes[0] = destination.red.data;
    destinationPlanes[1] = destination.green.data;
    destinationPlanes[2] = destination.blue.data;
    if (!destinationPlanes[0] || !destinationPlanes[1] || !destinationPlanes[2]) return;
  } else {
    destinationPlanes[0] = destination.grey.data;
    if (!destinationPlanes[0]) return;
  }
  if (useKernel && !engine.CanFilter()) return;
  ready = true;
  fastStore = source.colour && destination.colour;

  if (!useKernel || engine.packedBank.empty()) return;
  kernels = engine.packedBank.data();
  phaseCountX = engine.phaseCountX;
  phaseCountY = engine.phaseCountY;
  kernelRow = 2 * engine.phasesY + 1;

  // One pixel of margin beyond the taps absorbs the rounding of positions on the box's edge;
  // taps never reach beyond the image by more than the tap count.
  const int64_t fromX = std::max<int64_t>(RoundHalfAway(minX) - 3, -2);
  const int64_t toX = std::min<int64_t>(RoundHalfAway(maxX) + 3, int64_t(source.width) + 1);
  const int64_t fromY = std::max<int64_t>(RoundHalfAway(minY) - 3, -2);
  const int64_t toY = std::min<int64_t>(RoundHalfAway(maxY) + 3, int64_t(source.height) + 1);
  if (toX - fromX < 4 || toY - fromY < 4) return;
  if ((toX - fromX + 1) * (toY - fromY + 1) > maxTilePixels) return;
  FillTile(fromX, toX, fromY, toY);
}

void CCellSampler::FillTile(int64_t fromX, int64_t toX, int64_t fromY, int64_t toY) {
  tileX = fromX;
  tileY = fromY;
  tileW = toX - fromX + 1;
  tileH = toY - fromY + 1;
  std::vector<double>& storage = scratch.tile;
  storage.resize(size_t(tileW * tileH * 4));
  const int channels = source.colour ? 3 : 1;
  // Rows whose mirror image is themselves: the image rows inside the tile.
  const int64_t innerFrom = std::max<int64_t>(fromY, 0) - fromY;
  const int64_t innerTo = std::min<int64_t>(toY, int64_t(source.height) - 1) - fromY;
  for (int64_t tx = 0; tx < tileW; ++tx) {
    const int64_t x = MirrorOnce(fromX + tx, source.width);
    double* out = storage.data() + tx * tileH * 4;
    if (channels == 3) {
      auto mirrored = [&](int64_t ty) {
        const int64_t y = MirrorOnce(fromY + ty, source.height);
        out[ty * 4] = sourcePlanes[0][x][y];
        out[ty * 4 + 1] = sourcePlanes[1][x][y];
        out[ty * 4 + 2] = sourcePlanes[2][x][y];
        out[ty * 4 + 3] = 0.0;
      };
      for (int64_t ty = 0; ty < innerFrom; ++ty) mirrored(ty);
      const int64_t first = fromY + innerFrom;
      (HasAvx2() ? Interleave3Avx2 : Interleave3Portable)(sourcePlanes[0][x] + first, sourcePlanes[1][x] + first,
                                                          sourcePlanes[2][x] + first, innerTo - innerFrom + 1,
                                                          out + innerFrom * 4);
      for (int64_t ty = innerTo + 1; ty < tileH; ++ty) mirrored(ty);
      continue;
    }
    for (int c = 0; c < 4; ++c) {
      if (c >= channels) {
        for (int64_t ty = 0; ty < tileH; ++ty) out[ty * 4 + c] = 0.0;
        continue;
      }
      const float* column = sourcePlanes[c][x];
      for (int64_t ty = 0; ty < innerFrom; ++ty) out[ty * 4 + c] = column[MirrorOnce(fromY + ty, source.height)];
      const float* inner = column + fromY;
      for (int64_t ty = innerFrom; ty <= innerTo; ++ty) out[ty * 4 + c] = inner[ty];
      for (int64_t ty = innerTo + 1; ty < tileH; ++ty) out[ty * 4 + c] = column[MirrorOnce(fromY + ty, source.height)];
    }
  }
  tile = storage.data();
  useTile = true;
}

void CCellSampler::Store(int32_t x, int32_t y, const double values[3]) {
  if (fastStore) {
    if (engine.clampToBytes) {
      destinationPlanes[0][x][y] = float(ClampToByte(values[0]));
      destinationPlanes[1][x][y] = float(ClampToByte(values[1]));
      destinationPlanes[2][x][y] = float(ClampToByte(values[2]));
    } else {
      destinationPlanes[0][x][y] = float(values[0]);
      destinationPlanes[1][x][y] = float(values[1]);
      destinationPlanes[2][x][y] = float(values[2]);
    }
    return;
  }
  engine.StoreSample(source, destination, x, y, values);
}

void CCellSampler::SamplePixel(int32_t x, int32_t y, double sx, double sy) {
  double values[4];
  if (!useKernel) {
    const int64_t nx = RoundHalfAway(sx);
    const int64_t ny = RoundHalfAway(sy);
    values[0] = sourcePlanes[0][nx][ny];
    if (source.colour) {
      values[1] = sourcePlanes[1][nx][ny];
      values[2] = sourcePlanes[2][nx][ny];
    }
    Store(x, y, values);
    return;
  }
  if (useTile) {
    const int64_t nx = RoundHalfAway(sx);
    const int64_t ny = RoundHalfAway(sy);
    const int64_t tx = nx - 2 - tileX;
    const int64_t ty = ny - 2 - tileY;
    if (tx >= 0 && ty >= 0 && tx + 4 < tileW && ty + 4 < tileH) {
      const int p = KernelPhase(nx, sx, phaseCountX);
      const int q = KernelPhase(ny, sy, phaseCountY);
      SumTaps(tile + (tx * tileH + ty) * 4, tileH * 4, kernels + (size_t(p) * kernelRow + q) * 25, values);
      Store(x, y, values);
      return;
    }
  }
  // The switches may have been changed by a message handler since the cell started; a sample
  // the engine cannot take is left out.
  if (engine.SampleAt(source, sx, sy, values) > 0) Store(x, y, values);
}

bool CCellSampler::SampleColumnFast(int32_t count, const double* sx, const double* sy, const uint8_t* inside,
                                    float* red, float* green, float* blue, int32_t*& missed, int32_t& missedCount) {
  if (!useTile || !fastStore) return false;
  if (scratch.missedRows.size() < size_t(count)) scratch.missedRows.resize(size_t(count));
  if (scratch.pendingTaps.size() < size_t(count)) scratch.pendingTaps.resize(size_t(count));
  const KernelColumn job{tile,      tileX,       tileY,       tileW, tileH, kernels,
                         phaseCountX, phaseCountY, kernelRow, engine.clampToBytes,  red,   green,
                         blue,      scratch.pendingTaps.data()};
  missed = scratch.missedRows.data();
  missedCount = (HasAvx2() ? KernelColumnAvx2 : KernelColumnPortable)(job, count, sx, sy, inside, missed);
  return true;
}

void CCellSampler::SampleColumn(int32_t x, int32_t firstY, int32_t count, const double* sx, const double* sy,
                                const uint8_t* inside) {
  int32_t* missed;
  int32_t missedCount;
  if (useTile && fastStore &&
      SampleColumnFast(count, sx, sy, inside, destinationPlanes[0][x] + firstY, destinationPlanes[1][x] + firstY,
                       destinationPlanes[2][x] + firstY, missed, missedCount)) {
    for (int32_t k = 0; k < missedCount; ++k) {
      const int32_t i = missed[k];
      SamplePixel(x, firstY + i, sx[i], sy[i]);
    }
    return;
  }
  if (!useKernel && fastStore && !engine.clampToBytes) {
    float* const* red = sourcePlanes[0];
    float* const* green = sourcePlanes[1];
    float* const* blue = sourcePlanes[2];
    float* toRed = destinationPlanes[0][x];
    float* toGreen = destinationPlanes[1][x];
    float* toBlue = destinationPlanes[2][x];
    int32_t i = 0;
#if MESHMORPH_X86
    if (HasAvx2()) {
      float* const to[3] = {toRed + firstY, toGreen + firstY, toBlue + firstY};
      i = NearestColumnAvx2(sourcePlanes, to, count, sx, sy, inside);
    }
#endif
    for (; i < count; ++i) {
      if (!inside[i]) continue;
      const int64_t nx = RoundHalfAway(sx[i]);
      const int64_t ny = RoundHalfAway(sy[i]);
      toRed[firstY + i] = red[nx][ny];
      toGreen[firstY + i] = green[nx][ny];
      toBlue[firstY + i] = blue[nx][ny];
    }
    return;
  }
  for (int32_t i = 0; i < count; ++i) {
    if (inside[i]) SamplePixel(x, firstY + i, sx[i], sy[i]);
  }
}

void CCellSampler::SampleColumnPumping(int32_t x, int32_t firstY, int32_t count, const double* sx, const double* sy,
                                       const uint8_t* inside, platform::CServices& services) {
  // The kernel sums of the column depend only on the source, so they are taken first; the
  // stores then alternate with the messages exactly as pixel-by-pixel sampling does.
  std::vector<float>& staged = scratch.stagedColumn;
  if (staged.size() < size_t(count) * 3) staged.resize(size_t(count) * 3);
  float* red = staged.data();
  float* green = red + count;
  float* blue = green + count;
  int32_t* missed = nullptr;
  int32_t missedCount = 0;
  const bool fast = SampleColumnFast(count, sx, sy, inside, red, green, blue, missed, missedCount);
  int32_t nextMissed = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (inside[i]) {
      if (fast && !(nextMissed < missedCount && missed[nextMissed] == i)) {
        destinationPlanes[0][x][firstY + i] = red[i];
        destinationPlanes[1][x][firstY + i] = green[i];
        destinationPlanes[2][x][firstY + i] = blue[i];
      } else {
        if (fast) ++nextMissed;
        SamplePixel(x, firstY + i, sx[i], sy[i]);
      }
    }
    services.PumpOneMessage();
  }
}

}  // namespace warp
