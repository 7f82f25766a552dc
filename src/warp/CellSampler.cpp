/*
 * Samples a source image into the destination for one cell, pixel by pixel or one destination
 * column at a time. The constructor resolves the source and destination plane pointers and decides
 * which paths may run. For kernel filtering with a packed bank, it copies the source around the
 * cell's box into a tile held in the worker's scratch. The tile stores 4 doubles per pixel, column
 * by column, with rows past the image edge mirrored in. SampleColumn first tries the tile path,
 * which gathers the taps of a whole column and sums them, then falls back to SamplePixel for rows
 * whose taps leave the tile. Otherwise it takes a direct nearest-neighbour copy or samples pixel
 * by pixel, and every per-pixel write goes through Store.
 */
#include "warp/CellSampler.h"

#include <algorithm>

#include "warp/CellColumns.h"
#include "warp/CpuFeatures.h"
#include "warp/SamplingRules.h"

namespace warp {
namespace {

// A tile holds 32 bytes per pixel; a cell whose source box needs more than 64 MB of tile takes
// the slow path instead.
constexpr int64_t maxTilePixels = int64_t(1) << 21;

// Each lane accumulated from 0 over the taps, m outer and n inner, as SampleAt does.
void SumTaps(const double* taps, int64_t columnStride, const double* kernel, double sums[4]) {
  // One tile column is columnStride doubles, tileH pixels of four lanes. Stepping m moves one
  // source column and stepping n moves one row, and the weight for tap (m, n) sits at m * 5 + n.
  double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
  for (int m = 0; m < 5; ++m) {
    const double* column = taps + m * columnStride;
    for (int n = 0; n < 5; ++n) {
      const double weight = kernel[m * 5 + n];
      s0 += weight * column[4 * n];
      s1 += weight * column[4 * n + 1];
      s2 += weight * column[4 * n + 2];
      s3 += weight * column[4 * n + 3];
    }
  }
  sums[0] = s0;
  sums[1] = s1;
  sums[2] = s2;
  sums[3] = s3;
}

// The tile offset of the taps around (nx, ny), or -1 when they are not all in the tile.
int64_t TapsOffset(const KernelColumn& job, int64_t nx, int64_t ny) {
  // The 5x5 block runs from two pixels before the rounded centre to two after, so tx and ty are
  // its first corner in tile coordinates. For example, nx 10 with tileX 5 gives tx 3, covering
  // tile columns 3 to 7.
  const int64_t tx = nx - 2 - job.tileX;
  const int64_t ty = ny - 2 - job.tileY;
  return TapsInTile(tx, ty, job.tileW, job.tileH) ? TileOffset(tx, ty, job.tileH) : -1;
}

}  // namespace

int32_t FindTaps(const KernelColumn& job, int32_t from, int32_t count, const double* sx, const double* sy,
                 const uint8_t* inside, int32_t* missed, int32_t& missedCount, int32_t found) {
  // Rows outside the cell are neither found nor missed. Found pixels are appended to job.pending
  // from index found onward, and the new count is returned.
  for (int32_t i = from; i < count; ++i) {
    if (!inside[i]) continue;
    const int64_t nx = RoundHalfAway(sx[i]);
    const int64_t ny = RoundHalfAway(sy[i]);
    const int64_t offset = TapsOffset(job, nx, ny);
    if (offset < 0) {
      missed[missedCount++] = i;
      continue;
    }
    // The phase comes from the fraction between the sample and its rounded centre and picks one
    // kernel of the bank per axis.
    const int p = KernelPhase(nx, sx[i], job.phaseCountX);
    const int q = KernelPhase(ny, sy[i], job.phaseCountY);
    // The tap pointer, kernel pointer and row are kept so the summing can run as a second pass
    // over the gathered list.
    job.pending[found++] = {job.tile + offset, job.kernels + KernelIndex(p, q, job.kernelRow), i};
  }
  return found;
}

int32_t KernelColumnPortable(const KernelColumn& job, int32_t count, const double* sx, const double* sy,
                             const uint8_t* inside, int32_t* missed) {
  int32_t missedCount = 0;
  // Gathering comes first and summing second; the missed rows are handed back for the caller to
  // sample one by one.
  const int32_t found = FindTaps(job, 0, count, sx, sy, inside, missed, missedCount, 0);
  for (int32_t k = 0; k < found; ++k) {
    const KernelTaps& pixel = job.pending[k];
    double sums[4];
    SumTaps(pixel.taps, job.tileH * 4, pixel.kernel, sums);
    // Only modes other than asIs pass each lane through StoredValue before it is narrowed to
    // float.
    if (job.store != Storing::asIs) {
      for (double& sum : sums) sum = StoredValue(sum, job.store);
    }
    job.red[pixel.row] = float(sums[0]);
    job.green[pixel.row] = float(sums[1]);
    job.blue[pixel.row] = float(sums[2]);
    // Without an alpha column the fourth sum is dropped.
    if (job.alpha) job.alpha[pixel.row] = float(sums[3]);
  }
  return missedCount;
}

// Packs three float planes into groups of four doubles with a zero fourth lane, the layout the
// tile uses.
void Interleave3Portable(const float* red, const float* green, const float* blue, int64_t count, double* out) {
  for (int64_t i = 0; i < count; ++i) {
    out[i * 4] = red[i];
    out[i * 4 + 1] = green[i];
    out[i * 4 + 2] = blue[i];
    out[i * 4 + 3] = 0.0;
  }
}

CCellSampler::CCellSampler(CResampleEngine& engine, CResampleEngine::CScratch& scratch,
                           const image::CImageRecord& source, image::CImageRecord& destination,
                           Sampling sampling, double minX, double maxX, double minY, double maxY)
    : engine(engine), scratch(scratch), source(source), destination(destination), sampling(sampling) {
  const bool useKernel = sampling.filter == Filtering::kernel;
  // Each return before ready is set leaves the sampler not ready and without a tile.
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
    // A colour source needs all three planes; a grey one needs only its grey plane.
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
  // Kernel filtering also needs the engine to report that it can filter.
  if (useKernel && !engine.CanFilter()) return;
  ready = true;
  // Opacity is mapped only between two records that both have it; a destination without it
  // takes the colours alone.
  const auto alphaPlane = [](const image::CImageRecord& record) {
    // An opacity plane counts only when its size matches the record's width and height.
    const bool fits = record.alpha.sizeX == record.width && record.alpha.sizeY == record.height;
    return fits ? record.alpha.data : nullptr;
  };
  if (alphaPlane(source) && alphaPlane(destination)) {
    sourcePlanes[3] = alphaPlane(source);
    destinationPlanes[3] = alphaPlane(destination);
  }
  // When both records are colour, Store writes the three planes directly; otherwise it goes
  // through the engine.
  fastStore = source.colour && destination.colour;

  // The tile is built only for kernel filtering with a non-empty packed bank; otherwise useTile
  // stays as it was.
  if (!useKernel || engine.packedBank.empty()) return;
  kernels = engine.packedBank.data();
  phaseCountX = engine.phaseCountX;
  phaseCountY = engine.phaseCountY;
  kernelRow = 2 * engine.phasesY + 1;

  // One pixel of margin beyond the taps absorbs the rounding of positions on the box's edge;
  // taps never reach beyond the image by more than the tap count.
  const int64_t fromX = std::max<int64_t>(RoundHalfAway(minX) - 3, -2);
  // Each edge is clamped to at most two pixels outside the image, which MirrorOnce folds back. For
  // example, minX 0.4 rounds to 0, and 0 - 3 = -3 is raised to -2.
  const int64_t toX = std::min<int64_t>(RoundHalfAway(maxX) + 3, int64_t(source.width) + 1);
  const int64_t fromY = std::max<int64_t>(RoundHalfAway(minY) - 3, -2);
  const int64_t toY = std::min<int64_t>(RoundHalfAway(maxY) + 3, int64_t(source.height) + 1);
  // A tile with fewer than five columns or rows cannot hold one 5x5 block.
  if (toX - fromX < 4 || toY - fromY < 4) return;
  // 2^21 pixels at 32 bytes each is 64 MB; a larger tile leaves the sampler on the per-pixel path.
  if ((toX - fromX + 1) * (toY - fromY + 1) > maxTilePixels) return;
  FillTile(fromX, toX, fromY, toY);
}

void CCellSampler::FillTile(int64_t fromX, int64_t toX, int64_t fromY, int64_t toY) {
  // The origin and size are read back by SamplePixel and the column jobs to locate taps.
  tileX = fromX;
  tileY = fromY;
  tileW = toX - fromX + 1;
  tileH = toY - fromY + 1;
  std::vector<double>& storage = scratch.tile;
  // The buffer is the worker's own scratch, so a later cell on the same worker reuses its
  // capacity.
  storage.resize(size_t(tileW * tileH * 4));
  const int channels = source.colour ? 3 : 1;
  // The fourth lane: the opacity when it is mapped, else zeros that nothing reads.
  const auto fillAlpha = [&](double* out, int64_t x) {
    if (!sourcePlanes[3]) {
      // This lane is zeroed so the summing reads defined values.
      for (int64_t ty = 0; ty < tileH; ++ty) out[ty * 4 + 3] = 0.0;
      return;
    }
    const float* column = sourcePlanes[3][x];
    for (int64_t ty = 0; ty < tileH; ++ty) out[ty * 4 + 3] = column[MirrorOnce(fromY + ty, source.height)];
  };
  // Rows whose mirror image is themselves: the image rows inside the tile.
  const int64_t innerFrom = std::max<int64_t>(fromY, 0) - fromY;
  // innerFrom and innerTo are the tile rows that lie inside the image. For example, fromY -2, toY
  // 50 and height 100 give innerFrom 2 and innerTo 52.
  const int64_t innerTo = std::min<int64_t>(toY, int64_t(source.height) - 1) - fromY;
  for (int64_t tx = 0; tx < tileW; ++tx) {
    // Tile column tx holds source column fromX + tx, mirrored when it lies outside the image.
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
      // Mirrored rows come before and after, and the in-image run between them is interleaved in
      // one call.
      for (int64_t ty = 0; ty < innerFrom; ++ty) mirrored(ty);
      const int64_t first = fromY + innerFrom;
      (HasAvx2() ? Interleave3Avx2 : Interleave3Portable)(sourcePlanes[0][x] + first, sourcePlanes[1][x] + first,
                                                          sourcePlanes[2][x] + first, innerTo - innerFrom + 1,
                                                          out + innerFrom * 4);
      for (int64_t ty = innerTo + 1; ty < tileH; ++ty) mirrored(ty);
      // Both fill steps zero the fourth lane, so opacity is written over it afterwards when
      // mapped.
      if (sourcePlanes[3]) fillAlpha(out, x);
      continue;
    }
    // For a grey source, lane 0 takes the grey plane and lanes 1 and 2 are zeroed.
    fillAlpha(out, x);
    for (int c = 0; c < 3; ++c) {
      if (c >= channels) {
        for (int64_t ty = 0; ty < tileH; ++ty) out[ty * 4 + c] = 0.0;
        continue;
      }
      const float* column = sourcePlanes[c][x];
      for (int64_t ty = 0; ty < innerFrom; ++ty) out[ty * 4 + c] = column[MirrorOnce(fromY + ty, source.height)];
      // inner[ty] is image row fromY + ty, used only between innerFrom and innerTo.
      const float* inner = column + fromY;
      for (int64_t ty = innerFrom; ty <= innerTo; ++ty) out[ty * 4 + c] = inner[ty];
      for (int64_t ty = innerTo + 1; ty < tileH; ++ty) out[ty * 4 + c] = column[MirrorOnce(fromY + ty, source.height)];
    }
  }
  // The pointer is taken after the resize, so it stays valid until the scratch tile is resized
  // again.
  tile = storage.data();
  useTile = true;
}

void CCellSampler::Store(int32_t x, int32_t y, const double values[4]) {
  const Storing store = sampling.store;
  // Opacity is written first and in both store paths.
  if (destinationPlanes[3]) destinationPlanes[3][x][y] = float(StoredValue(values[3], store));
  if (fastStore) {
    destinationPlanes[0][x][y] = float(StoredValue(values[0], store));
    destinationPlanes[1][x][y] = float(StoredValue(values[1], store));
    destinationPlanes[2][x][y] = float(StoredValue(values[2], store));
    return;
  }
  // Grey or mixed records leave the conversion to the engine.
  engine.StoreWith(source, destination, x, y, values, store);
}

void CCellSampler::SamplePixel(int32_t x, int32_t y, double sx, double sy) {
  double values[4];
  if (sampling.filter == Filtering::nearest) {
    const int64_t nx = RoundHalfAway(sx);
    const int64_t ny = RoundHalfAway(sy);
    values[0] = sourcePlanes[0][nx][ny];
    if (source.colour) {
      values[1] = sourcePlanes[1][nx][ny];
      values[2] = sourcePlanes[2][nx][ny];
    }
    if (sourcePlanes[3]) values[3] = sourcePlanes[3][nx][ny];
    Store(x, y, values);
    return;
  }
  // The tile path runs only when the whole 5x5 block falls inside the tile; other samples drop
  // through to the engine.
  if (useTile) {
    const int64_t nx = RoundHalfAway(sx);
    const int64_t ny = RoundHalfAway(sy);
    const int64_t tx = nx - 2 - tileX;
    const int64_t ty = ny - 2 - tileY;
    if (TapsInTile(tx, ty, tileW, tileH)) {
      const int p = KernelPhase(nx, sx, phaseCountX);
      const int q = KernelPhase(ny, sy, phaseCountY);
      SumTaps(tile + TileOffset(tx, ty, tileH), tileH * 4, kernels + KernelIndex(p, q, kernelRow), values);
      Store(x, y, values);
      return;
    }
  }
  // A sample the engine cannot take (no bank) is left out.
  if (engine.SampleWith(source, sx, sy, values, sampling.filter) == 0) return;
  // Opacity is sampled from its own plane with the same filter.
  if (sourcePlanes[3]) {
    values[3] = engine.PlaneSampleAt(sourcePlanes[3], source.width, source.height, sx, sy, sampling.filter);
  }
  Store(x, y, values);
}

bool CCellSampler::SampleColumnFast(int32_t count, const double* sx, const double* sy, const uint8_t* inside,
                                    float* red, float* green, float* blue, float* alpha, int32_t*& missed,
                                    int32_t& missedCount) {
  // Returning false sends the caller to the other paths.
  if (!useTile || !fastStore) return false;
  // These scratch buffers only grow. The missed pointer stays usable until the next call on the
  // same scratch.
  if (scratch.missedRows.size() < size_t(count)) scratch.missedRows.resize(size_t(count));
  if (scratch.pendingTaps.size() < size_t(count)) scratch.pendingTaps.resize(size_t(count));
  const KernelColumn job{tile,  tileX, tileY, tileW, tileH, kernels, phaseCountX, phaseCountY, kernelRow,
                         sampling.store, red, green, blue, alpha, scratch.pendingTaps.data()};
  missed = scratch.missedRows.data();
  // The result is the number of rows whose taps fell outside the tile.
  missedCount = (HasAvx2() ? KernelColumnAvx2 : KernelColumnPortable)(job, count, sx, sy, inside, missed);
  return true;
}

void CCellSampler::SampleColumn(int32_t x, int32_t firstY, int32_t count, const double* sx, const double* sy,
                                const uint8_t* inside) {
  int32_t* missed;
  int32_t missedCount;
  // The destination pointers start at firstY, so entry i of each is row firstY + i.
  if (useTile && fastStore &&
      SampleColumnFast(count, sx, sy, inside, destinationPlanes[0][x] + firstY, destinationPlanes[1][x] + firstY,
                       destinationPlanes[2][x] + firstY,
                       destinationPlanes[3] ? destinationPlanes[3][x] + firstY : nullptr, missed, missedCount)) {
    // Each missed row goes through SamplePixel, which hands it to the engine's own sampling.
    for (int32_t k = 0; k < missedCount; ++k) {
      const int32_t i = missed[k];
      SamplePixel(x, firstY + i, sx[i], sy[i]);
    }
    return;
  }
  // Nearest sampling between colour records with no conversion copies source values straight
  // across.
  if (sampling.filter == Filtering::nearest && fastStore && sampling.store == Storing::asIs) {
    float* const* red = sourcePlanes[0];
    float* const* green = sourcePlanes[1];
    float* const* blue = sourcePlanes[2];
    float* toRed = destinationPlanes[0][x];
    float* toGreen = destinationPlanes[1][x];
    float* toBlue = destinationPlanes[2][x];
    float* const* alpha = sourcePlanes[3];
    float* toAlpha = alpha ? destinationPlanes[3][x] : nullptr;
#if MESHMORPH_X86
    if (HasAvx2()) {
      // Without opacity, the fourth destination pointer is null.
      float* const to[4] = {toRed + firstY, toGreen + firstY, toBlue + firstY, alpha ? toAlpha + firstY : nullptr};
      NearestColumnAvx2(sourcePlanes, to, count, source.height, sx, sy, inside);
      return;
    }
#endif
    for (int32_t i = 0; i < count; ++i) {
      if (!inside[i]) continue;
      const int64_t nx = RoundHalfAway(sx[i]);
      const int64_t ny = RoundHalfAway(sy[i]);
      toRed[firstY + i] = red[nx][ny];
      toGreen[firstY + i] = green[nx][ny];
      toBlue[firstY + i] = blue[nx][ny];
      if (alpha) toAlpha[firstY + i] = alpha[nx][ny];
    }
    return;
  }
  // Every other case samples each inside row on its own.
  for (int32_t i = 0; i < count; ++i) {
    if (inside[i]) SamplePixel(x, firstY + i, sx[i], sy[i]);
  }
}

}  // namespace warp
