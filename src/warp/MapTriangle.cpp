#include "platform/Services.h"
#include "warp/CellBox.h"
#include "warp/CellSampler.h"
#include "warp/ResampleEngine.h"

namespace warp {

// The destination pixel (X, Y) has the barycentric coordinates a along P0->P1 and b along
// P0->P2 of the current triangle and is given the source sample at P0' + a (P1' - P0') +
// b (P2' - P0'). A triangle of zero area gives coordinates that are not numbers, and no pixel.
bool CResampleEngine::MapTriangle(const image::CImageRecord& source, image::CImageRecord& destination,
                                  double rest0x, double rest0y, double rest1x, double rest1y, double rest2x,
                                  double rest2y, double p0x, double p0y, double p1x, double p1y, double p2x,
                                  double p2y) {
  const double d1x = p1x - p0x, d1y = p1y - p0y;
  const double d2x = p2x - p0x, d2y = p2y - p0y;
  const double det = d2y * d1x - d2x * d1y;
  const double s1x = rest1x - rest0x, s1y = rest1y - rest0y;
  const double s2x = rest2x - rest0x, s2y = rest2y - rest0y;

  const CellBox box = MakeCellBox({p0x, p1x, p2x}, {p0y, p1y, p2y}, destination.width, destination.height);
  if (box.Empty()) return false;

  CCellSampler sampler(*this, source, destination, std::min({rest0x, rest1x, rest2x}),
                       std::max({rest0x, rest1x, rest2x}), std::min({rest0y, rest1y, rest2y}),
                       std::max({rest0y, rest1y, rest2y}));
  if (!sampler.Ready()) return false;

  const int32_t rows = box.maxY - box.minY + 1;
  columnX.resize(size_t(rows));
  columnY.resize(size_t(rows));
  columnInside.resize(size_t(rows));
  double* sx = columnX.data();
  double* sy = columnY.data();
  uint8_t* inside = columnInside.data();

  for (int32_t X = box.minX; X <= box.maxX; ++X) {
    const double xFromP0 = X - p0x;
    const double aLeft = xFromP0 * d2y, bRight = xFromP0 * d1y;
    for (int32_t i = 0; i < rows; ++i) {
      const double yFromP0 = (box.minY + i) - p0y;
      const double a = (aLeft - yFromP0 * d2x) / det;
      const double b = (yFromP0 * d1x - bRight) / det;
      inside[i] = a >= 0.0 && b >= 0.0 && a + b >= 0.0 && a + b <= 1.0;
      sx[i] = rest0x + a * s1x + b * s2x;
      sy[i] = rest0y + a * s1y + b * s2y;
    }
    if (!pumpMessages) {
      sampler.SampleColumn(X, box.minY, rows, sx, sy, inside);
      continue;
    }
    // Messages are dispatched between any two pixels of the box, as a long finalize expects.
    platform::CServices& services = platform::Services();
    for (int32_t i = 0; i < rows; ++i) {
      sampler.SampleColumn(X, box.minY + i, 1, sx + i, sy + i, inside + i);
      services.PumpOneMessage();
    }
  }
  return true;
}

}  // namespace warp
