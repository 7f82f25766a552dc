/*
 * Per-position sampling and storing, which the single-cell operations use. SampleAt and
 * StoreSample take their filtering and storing from the useKernel and clampToBytes switches, then
 * pass them to SampleWith and StoreWith, so a caller with its own Sampling can skip the switches.
 * SampleWith picks the colour or grey planes, and PlaneSampleAt gives one plane's nearest or
 * kernel-weighted value. DispatchIfDue rate-limits callbacks through pixelsSinceClockRead and
 * lastDispatch, which all its calls share.
 */
#include "warp/ResampleEngine.h"
#include "warp/SamplingRules.h"

namespace warp {

int CResampleEngine::SampleAt(const image::CImageRecord& source, double sx, double sy, double values[3]) const {
  return SampleWith(source, sx, sy, values, SwitchSampling().filter);
}

void CResampleEngine::StoreSample(const image::CImageRecord& source, image::CImageRecord& destination, int32_t x,
                                  int32_t y, const double values[3]) const {
  StoreWith(source, destination, x, y, values, SwitchSampling().store);
}

int CResampleEngine::SampleWith(const image::CImageRecord& source, double sx, double sy, double values[3],
                                Filtering filter) const {
  // Planes are indexed [x][y]: the first index picks a column.
  float* const* planes[3];
  int count;
  if (source.colour) {
    planes[0] = source.red.data;
    planes[1] = source.green.data;
    planes[2] = source.blue.data;
    count = 3;
  } else {
    planes[0] = source.grey.data;
    count = 1;
  }
  // Without a bank this returns 0 before writing anything, so values keeps what the caller left in
  // it.
  if (filter == Filtering::kernel && !CanFilter()) return 0;
  for (int c = 0; c < count; ++c) values[c] = PlaneSampleAt(planes[c], source.width, source.height, sx, sy, filter);
  return count;
}

double CResampleEngine::PlaneSampleAt(const float* const* plane, int64_t width, int64_t height, double sx,
                                      double sy, Filtering filter) const {
  const int64_t nearestX = RoundHalfAway(sx);
  const int64_t nearestY = RoundHalfAway(sy);
  // The nearest pixel is read without mirroring, so the position must round to a pixel inside the
  // image.
  if (filter == Filtering::nearest) return plane[nearestX][nearestY];
  // For example, with 49 phases and sx = 10.2: the nearest pixel is 10, (10 - 10.2 + 0.49999999) *
  // 49 ≈ 14.7, so the phase is 14.
  const int p = KernelPhase(nearestX, sx, phaseCountX);
  const int q = KernelPhase(nearestY, sy, phaseCountY);
  const image::CSamplePlane<double>& kernel = bank[p][q];
  double sum = 0.0;
  for (int m = 0; m <= 2 * tapsX; ++m) {
    const float* column = plane[MirrorOnce(nearestX - tapsX + m, width)];
    for (int n = 0; n <= 2 * tapsY; ++n) {
      sum += kernel.data[m][n] * column[MirrorOnce(nearestY - tapsY + n, height)];
    }
  }
  return sum;
}

void CResampleEngine::StoreWith(const image::CImageRecord& source, image::CImageRecord& destination, int32_t x,
                                int32_t y, const double values[3], Storing store) const {
  auto stored = [store](double value) { return float(StoredValue(value, store)); };
  if (source.colour) {
    if (destination.colour) {
      destination.red.data[x][y] = stored(values[0]);
      destination.green.data[x][y] = stored(values[1]);
      destination.blue.data[x][y] = stored(values[2]);
    } else {
      // The grey value is weighted before the storing rule runs, so it is clamped and rounded only
      // once.
      destination.grey.data[x][y] =
          stored(values[0] * source.weightR + values[1] * source.weightG + values[2] * source.weightB);
    }
  } else {
    const float value = stored(values[0]);
    if (destination.colour) {
      destination.red.data[x][y] = value;
      destination.green.data[x][y] = value;
      destination.blue.data[x][y] = value;
    } else {
      destination.grey.data[x][y] = value;
    }
  }
}

void CResampleEngine::DispatchIfDue(int64_t pixels, const std::function<void()>& betweenColumns) {
  // The clock is read once per few thousand pixels, a cost lost in the mapping of them.
  constexpr int64_t pixelsPerClockRead = 4096;
  pixelsSinceClockRead += pixels;
  // With a zero interval the pixel count does not hold back the clock read, so every call reads
  // the clock.
  if (pixelsSinceClockRead < pixelsPerClockRead && dispatchInterval > dispatchInterval.zero()) return;
  pixelsSinceClockRead = 0;
  const auto now = dispatchClock();
  if (now - lastDispatch < dispatchInterval) return;
  lastDispatch = now;
  betweenColumns();
}

}  // namespace warp
