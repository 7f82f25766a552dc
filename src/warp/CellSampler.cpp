#include "warp/CellSampler.h"

#include <algorithm>

#include "warp/SamplingRules.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define MESHMORPH_X86 1
#endif

namespace warp {
namespace {

// A tile larger than this is not worth its copy; such cells take the slow path.
constexpr int64_t maxTilePixels = int64_t(1) << 24;

// The four lanes of one pixel's 25 taps, each accumulated from 0 in the order m outer, n inner.
void SumTapsPortable(const float* taps, int64_t columnStride, const double* kernel, double sums[4]) {
  double s0 = 0.0, s1 = 0.0, s2 = 0.0;
  for (int m = 0; m < 5; ++m) {
    const float* column = taps + m * columnStride;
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

#if MESHMORPH_X86
// The same sums with the lanes side by side in one register: each lane sees the same products
// and additions in the same order as the portable loop, so the results are identical.
__attribute__((target("avx"))) void SumTapsAvx(const float* taps, int64_t columnStride, const double* kernel,
                                               double sums[4]) {
  __m256d sum = _mm256_setzero_pd();
  for (int m = 0; m < 5; ++m) {
    const float* column = taps + m * columnStride;
    for (int n = 0; n < 5; ++n) {
      const __m256d pixel = _mm256_cvtps_pd(_mm_loadu_ps(column + 4 * n));
      sum = _mm256_add_pd(sum, _mm256_mul_pd(_mm256_broadcast_sd(kernel + m * 5 + n), pixel));
    }
  }
  _mm256_storeu_pd(sums, sum);
}
#endif

using SumTaps = void (*)(const float*, int64_t, const double*, double[4]);

SumTaps ChooseSumTaps() {
#if MESHMORPH_X86
  if (__builtin_cpu_supports("avx")) return SumTapsAvx;
#endif
  return SumTapsPortable;
}

const SumTaps sumTaps = ChooseSumTaps();

}  // namespace

CCellSampler::CCellSampler(CResampleEngine& engine, const image::CImageRecord& source,
                           image::CImageRecord& destination, double minX, double maxX, double minY, double maxY)
    : engine(engine), source(source), destination(destination) {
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
  if (engine.useKernel && !engine.CanFilter()) return;
  ready = true;
  fastStore = source.colour && destination.colour;

  if (!engine.useKernel || engine.packedBank.empty()) return;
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
  std::vector<float>& storage = engine.tile;
  storage.resize(size_t(tileW * tileH * 4));
  const int channels = source.colour ? 3 : 1;
  for (int64_t tx = 0; tx < tileW; ++tx) {
    const int64_t x = MirrorOnce(fromX + tx, source.width);
    float* out = storage.data() + tx * tileH * 4;
    for (int c = 0; c < 4; ++c) {
      if (c >= channels) {
        for (int64_t ty = 0; ty < tileH; ++ty) out[ty * 4 + c] = 0.0f;
        continue;
      }
      const float* column = sourcePlanes[c][x];
      int64_t ty = 0;
      for (; ty < tileH && fromY + ty < 0; ++ty) out[ty * 4 + c] = column[MirrorOnce(fromY + ty, source.height)];
      for (; ty < tileH && fromY + ty < source.height; ++ty) out[ty * 4 + c] = column[fromY + ty];
      for (; ty < tileH; ++ty) out[ty * 4 + c] = column[MirrorOnce(fromY + ty, source.height)];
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
  if (!engine.useKernel) {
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
      sumTaps(tile + (tx * tileH + ty) * 4, tileH * 4, kernels + (size_t(p) * kernelRow + q) * 25, values);
      Store(x, y, values);
      return;
    }
  }
  engine.SampleAt(source, sx, sy, values);
  Store(x, y, values);
}

void CCellSampler::SampleColumn(int32_t x, int32_t firstY, int32_t count, const double* sx, const double* sy,
                                const uint8_t* inside) {
  for (int32_t i = 0; i < count; ++i) {
    if (inside[i]) SamplePixel(x, firstY + i, sx[i], sy[i]);
  }
}

}  // namespace warp
