#include <cmath>

#include "platform/Services.h"
#include "warp/CellBox.h"
#include "warp/CellSampler.h"
#include "warp/ResampleEngine.h"

namespace warp {

// The destination pixel (X, Y) has the parameters (u, v) of the current quad's bilinear map
//
//   TL ---- e1 ---- TR        u runs from the left edge TL-BL to the right edge TR-BR,
//   |                |        v from the top edge TL-TR to the bottom edge BL-BR;
//   f1              f2        each is the root, with the minus sign, of a quadratic whose
//   |                |        leading coefficient vanishes when the opposite edges run
//   BL ---- e2 ---- BR        parallel (then the equation is linear).
//
// and is given the source sample at the same (u, v) of the rest quad.
bool CResampleEngine::MapQuad(const image::CImageRecord& source, image::CImageRecord& destination, double restTLx,
                              double restTLy, double restTRx, double restTRy, double restBLx, double restBLy,
                              double restBRx, double restBRy, double tlx, double tly, double trx, double try_,
                              double blx, double bly, double brx, double bry) {
  const double e1x = trx - tlx, e1y = try_ - tly;
  const double e2x = brx - blx, e2y = bry - bly;
  const double f1x = blx - tlx, f1y = bly - tly;
  const double f2x = brx - trx, f2y = bry - try_;
  const double k1 = 2 * (e2x * e1y - e2y * e1x);
  const bool topBottomParallel = std::fabs(k1) < 0.0001;
  const double k2 = 2 * (f2y * f1x - f2x * f1y);
  const bool sidesParallel = std::fabs(k2) < 0.0001;

  const double acrossX = restTRx - restTLx, acrossY = restTRy - restTLy;
  const double downX = restBLx - restTLx, downY = restBLy - restTLy;
  const double twistX = (restBRx - restBLx) - (restTRx - restTLx);
  const double twistY = (restBRy - restBLy) - (restTRy - restTLy);

  const CellBox box = MakeCellBox({tlx, trx, blx, brx}, {tly, try_, bly, bry}, destination.width, destination.height);
  if (box.Empty()) return false;

  CCellSampler sampler(*this, source, destination, std::min({restTLx, restTRx, restBLx, restBRx}),
                       std::max({restTLx, restTRx, restBLx, restBRx}), std::min({restTLy, restTRy, restBLy, restBRy}),
                       std::max({restTLy, restTRy, restBLy, restBRy}));
  if (!sampler.Ready()) return false;

  const int32_t rows = box.maxY - box.minY + 1;
  columnX.resize(size_t(rows));
  columnY.resize(size_t(rows));
  columnInside.resize(size_t(rows));
  double* sx = columnX.data();
  double* sy = columnY.data();
  uint8_t* inside = columnInside.data();

  for (int32_t X = box.minX; X <= box.maxX; ++X) {
    const double x = X;
    const double blxX = blx - x, tlxX = tlx - x, trxX = trx - x;
    // The terms that depend on X only are hoisted; each product is the one the formula takes.
    const double bLeft = blxX * e1y, bRight = tlxX * e2y;
    const double vLeft = tlxX * f2y, vRight = trxX * f1y;
    for (int32_t i = 0; i < rows; ++i) {
      const double y = box.minY + i;
      const double blyY = bly - y, tlyY = tly - y, tryY = try_ - y;

      const double b = (bLeft - blyY * e1x) - (bRight - tlyY * e2x);
      const double c = blxX * tlyY - blyY * tlxX;
      const double u = topBottomParallel ? -c / b : (-b - std::sqrt(b * b - 2 * c * k1)) / k1;

      const double bv = (vLeft - tlyY * f2x) - (vRight - tryY * f1x);
      const double cv = tlxX * tryY - tlyY * trxX;
      const double v = sidesParallel ? -cv / bv : (-bv - std::sqrt(bv * bv - 2 * cv * k2)) / k2;

      inside[i] = v >= 0.0 && v <= 1.0 && u >= 0.0 && u <= 1.0;
      sx[i] = restTLx + u * acrossX + v * downX + u * v * twistX;
      sy[i] = restTLy + u * acrossY + v * downY + u * v * twistY;
    }
    sampler.SampleColumn(X, box.minY, rows, sx, sy, inside);
    if (pumpMessages) platform::Services().PumpOneMessage();
  }
  return true;
}

}  // namespace warp
