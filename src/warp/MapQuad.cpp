/*
 * Maps quad cells of a mesh. Each destination pixel in the box of the current quad is given the
 * parameters (u, v) of the current quad's bilinear map and the source position at the same (u, v)
 * of the rest quad. MakeQuadGeometry computes the per-quad constants once and QuadColumnTerms the
 * per-column ones. A column fill, AVX2 or portable with identical results, then writes positions
 * and inside flags for a whole column. MapQuadPart alternates that fill with a CCellSampler over
 * one set of scratch buffers, while QuadSourceColumns runs the same fill through ForEachBoxColumn
 * with the caller's column handler.
 */
#include <algorithm>
#include <climits>
#include <cmath>

#include "warp/CellBox.h"
#include "warp/CellColumns.h"
#include "warp/CellSampler.h"
#include "warp/CpuFeatures.h"
#include "warp/ResampleEngine.h"
#include "warp/SourceMap.h"

namespace warp {
namespace {

// The constants of one quad, computed once.
struct QuadGeometry {
  // Corners of the current quad; BR enters only through the edge vectors.
  double tlx, tly, trx, try_, blx, bly;
  // e1 is the top edge TR - TL, e2 the bottom edge BR - BL, f1 the left edge BL - TL and f2 the
  // right edge BR - TR. k1 and k2 are twice the cross products of the opposite edges, the leading
  // coefficients of the u and v quadratics.
  double e1x, e1y, e2x, e2y, f1x, f1y, f2x, f2y, k1, k2;
  bool topBottomParallel, sidesParallel;
  // The rest quad's bilinear map is restTL + u across + v down + u v twist, which reaches rest BR
  // at u = v = 1.
  double restTLx, restTLy, acrossX, acrossY, downX, downY, twistX, twistY;
};

// The terms of column X that do not depend on the row; each is the product the formula takes.
struct QuadColumnTerms {
  // Hoisted out of the row loop so that the portable and AVX2 loops both use the same rounded
  // products.
  double blxX, tlxX, trxX, bLeft, bRight, vLeft, vRight;
  QuadColumnTerms(const QuadGeometry& g, double x)
      : blxX(g.blx - x), tlxX(g.tlx - x), trxX(g.trx - x), bLeft(blxX * g.e1y), bRight(tlxX * g.e2y),
        vLeft(tlxX * g.f2y), vRight(trxX * g.f1y) {}
};

// Parameters and source positions of the rows from..count-1 of column X.
void QuadColumnPortable(const QuadGeometry& g, int32_t X, int32_t firstY, int32_t from, int32_t count, double* sx,
                        double* sy, uint8_t* inside) {
  const QuadColumnTerms t(g, X);
  for (int32_t i = from; i < count; ++i) {
    const double y = firstY + i;
    const double blyY = g.bly - y, tlyY = g.tly - y, tryY = g.try_ - y;

    // For a current square with TL (0, 0), TR (4, 0), BL (0, 4) and BR (4, 4), both edge pairs are
    // parallel. Pixel (1, 2) gives b = -16 and c = 4, so u = 0.25, and below bv = -16 and cv = 8,
    // so v = 0.5.
    const double b = (t.bLeft - blyY * g.e1x) - (t.bRight - tlyY * g.e2x);
    const double c = t.blxX * tlyY - blyY * t.tlxX;
    // A negative discriminant gives a NaN root, and a zero b with parallel edges gives an infinity
    // or NaN. Either fails a comparison below, so the pixel is not inside; the AVX2 ordered
    // compares treat NaN the same way.
    const double u = g.topBottomParallel ? -c / b : (-b - std::sqrt(b * b - 2 * c * g.k1)) / g.k1;

    const double bv = (t.vLeft - tlyY * g.f2x) - (t.vRight - tryY * g.f1x);
    const double cv = t.tlxX * tryY - tlyY * t.trxX;
    const double v = g.sidesParallel ? -cv / bv : (-bv - std::sqrt(bv * bv - 2 * cv * g.k2)) / g.k2;

    inside[i] = v >= 0.0 && v <= 1.0 && u >= 0.0 && u <= 1.0;
    sx[i] = g.restTLx + u * g.acrossX + v * g.downX + u * v * g.twistX;
    sy[i] = g.restTLy + u * g.acrossY + v * g.downY + u * v * g.twistY;
  }
}

#if MESHMORPH_X86
// Four rows at a time, with the portable loop's operations in its order. The last group is
// written whole: the rows past count get positions of their own and are never inside, so the
// buffers must hold count rounded up to a multiple of four.
__attribute__((target("avx2"))) void QuadColumnAvx2(const QuadGeometry& g, int32_t X, int32_t firstY, int32_t,
                                                    int32_t count, double* sx, double* sy, uint8_t* inside) {
  const QuadColumnTerms t(g, X);
  // XOR with -0.0 flips only the sign bit, which is exactly the portable loop's unary minus, for
  // zero and NaN too.
  const __m256d signBit = _mm256_set1_pd(-0.0), two = _mm256_set1_pd(2.0);
  const __m256d zero = _mm256_setzero_pd(), one = _mm256_set1_pd(1.0);
  const __m256d bly = _mm256_set1_pd(g.bly), tly = _mm256_set1_pd(g.tly), try_ = _mm256_set1_pd(g.try_);
  const __m256d e1x = _mm256_set1_pd(g.e1x), e2x = _mm256_set1_pd(g.e2x);
  const __m256d f1x = _mm256_set1_pd(g.f1x), f2x = _mm256_set1_pd(g.f2x);
  const __m256d k1 = _mm256_set1_pd(g.k1), k2 = _mm256_set1_pd(g.k2);
  const __m256d bLeft = _mm256_set1_pd(t.bLeft), bRight = _mm256_set1_pd(t.bRight);
  const __m256d vLeft = _mm256_set1_pd(t.vLeft), vRight = _mm256_set1_pd(t.vRight);
  const __m256d blxX = _mm256_set1_pd(t.blxX), tlxX = _mm256_set1_pd(t.tlxX), trxX = _mm256_set1_pd(t.trxX);
  const __m256d restX = _mm256_set1_pd(g.restTLx), restY = _mm256_set1_pd(g.restTLy);
  const __m256d acrossX = _mm256_set1_pd(g.acrossX), acrossY = _mm256_set1_pd(g.acrossY);
  const __m256d downX = _mm256_set1_pd(g.downX), downY = _mm256_set1_pd(g.downY);
  const __m256d twistX = _mm256_set1_pd(g.twistX), twistY = _mm256_set1_pd(g.twistY);
  // Whole numbers of rows, exact in doubles.
  __m256d y = _mm256_add_pd(_mm256_set1_pd(firstY), _mm256_setr_pd(0.0, 1.0, 2.0, 3.0));
  // The from argument is not read; both callers here pass 0.
  for (int32_t i = 0; i < count; i += 4, y = _mm256_add_pd(y, _mm256_set1_pd(4.0))) {
    const __m256d blyY = _mm256_sub_pd(bly, y), tlyY = _mm256_sub_pd(tly, y), tryY = _mm256_sub_pd(try_, y);

    const __m256d b = _mm256_sub_pd(_mm256_sub_pd(bLeft, _mm256_mul_pd(blyY, e1x)),
                                    _mm256_sub_pd(bRight, _mm256_mul_pd(tlyY, e2x)));
    const __m256d c = _mm256_sub_pd(_mm256_mul_pd(blxX, tlyY), _mm256_mul_pd(blyY, tlxX));
    __m256d u;
    if (g.topBottomParallel) {
      u = _mm256_div_pd(_mm256_xor_pd(c, signBit), b);
    } else {
      // (2 c) k1 is multiplied in the order the portable expression 2 * c * g.k1 evaluates, left
      // to right.
      const __m256d root =
          _mm256_sqrt_pd(_mm256_sub_pd(_mm256_mul_pd(b, b), _mm256_mul_pd(_mm256_mul_pd(two, c), k1)));
      u = _mm256_div_pd(_mm256_sub_pd(_mm256_xor_pd(b, signBit), root), k1);
    }

    const __m256d bv = _mm256_sub_pd(_mm256_sub_pd(vLeft, _mm256_mul_pd(tlyY, f2x)),
                                     _mm256_sub_pd(vRight, _mm256_mul_pd(tryY, f1x)));
    const __m256d cv = _mm256_sub_pd(_mm256_mul_pd(tlxX, tryY), _mm256_mul_pd(tlyY, trxX));
    __m256d v;
    if (g.sidesParallel) {
      v = _mm256_div_pd(_mm256_xor_pd(cv, signBit), bv);
    } else {
      const __m256d root =
          _mm256_sqrt_pd(_mm256_sub_pd(_mm256_mul_pd(bv, bv), _mm256_mul_pd(_mm256_mul_pd(two, cv), k2)));
      v = _mm256_div_pd(_mm256_sub_pd(_mm256_xor_pd(bv, signBit), root), k2);
    }

    const __m256d in = _mm256_and_pd(
        _mm256_and_pd(_mm256_cmp_pd(v, zero, _CMP_GE_OQ), _mm256_cmp_pd(v, one, _CMP_LE_OQ)),
        _mm256_and_pd(_mm256_cmp_pd(u, zero, _CMP_GE_OQ), _mm256_cmp_pd(u, one, _CMP_LE_OQ)));
    const int mask = _mm256_movemask_pd(in) & RowsBefore(count - i);
    SetFlagsOfFour(inside + i, mask);

    // u v is formed once, and the four terms are added left to right, as in the portable sum.
    const __m256d uv = _mm256_mul_pd(u, v);
    _mm256_storeu_pd(sx + i, _mm256_add_pd(_mm256_add_pd(_mm256_add_pd(restX, _mm256_mul_pd(u, acrossX)),
                                                         _mm256_mul_pd(v, downX)),
                                           _mm256_mul_pd(uv, twistX)));
    _mm256_storeu_pd(sy + i, _mm256_add_pd(_mm256_add_pd(_mm256_add_pd(restY, _mm256_mul_pd(u, acrossY)),
                                                         _mm256_mul_pd(v, downY)),
                                           _mm256_mul_pd(uv, twistY)));
  }
}
#else
// Without x86 the name stands for the portable loop, so the selection still compiles; HasAvx2 is
// false there.
constexpr auto QuadColumnAvx2 = QuadColumnPortable;
#endif

QuadGeometry MakeQuadGeometry(const CQuad& rest, const CQuad& current) {
  const CellPoint &tl = current.tl, &tr = current.tr, &bl = current.bl, &br = current.br;
  QuadGeometry g;
  g.tlx = tl.x, g.tly = tl.y, g.trx = tr.x, g.try_ = tr.y, g.blx = bl.x, g.bly = bl.y;
  g.e1x = tr.x - tl.x, g.e1y = tr.y - tl.y;
  g.e2x = br.x - bl.x, g.e2y = br.y - bl.y;
  g.f1x = bl.x - tl.x, g.f1y = bl.y - tl.y;
  g.f2x = br.x - tr.x, g.f2y = br.y - tr.y;
  g.k1 = 2 * (g.e2x * g.e1y - g.e2y * g.e1x);
  // Parallel is judged by the absolute value of k1 below 0.0001, so nearly parallel edges also
  // take the linear formula.
  g.topBottomParallel = std::fabs(g.k1) < 0.0001;
  g.k2 = 2 * (g.f2y * g.f1x - g.f2x * g.f1y);
  g.sidesParallel = std::fabs(g.k2) < 0.0001;

  g.restTLx = rest.tl.x, g.restTLy = rest.tl.y;
  g.acrossX = rest.tr.x - rest.tl.x, g.acrossY = rest.tr.y - rest.tl.y;
  g.downX = rest.bl.x - rest.tl.x, g.downY = rest.bl.y - rest.tl.y;
  g.twistX = (rest.br.x - rest.bl.x) - (rest.tr.x - rest.tl.x);
  g.twistY = (rest.br.y - rest.bl.y) - (rest.tr.y - rest.tl.y);
  return g;
}

CellBox QuadBox(const CQuad& current, int32_t width, int32_t height) {
  const CellPoint &tl = current.tl, &tr = current.tr, &bl = current.bl, &br = current.br;
  return MakeCellBox({tl.x, tr.x, bl.x, br.x}, {tl.y, tr.y, bl.y, br.y}, width, height);
}

}  // namespace

void QuadSourceColumns(const CQuad& rest, const CQuad& current, int32_t width, int32_t height,
                       const SourceColumn& column) {
  const QuadGeometry g = MakeQuadGeometry(rest, current);
  // HasAvx2 is read once for the whole quad here.
  const auto fill = HasAvx2() ? QuadColumnAvx2 : QuadColumnPortable;
  ForEachBoxColumn(
      QuadBox(current, width, height),
      [&](int32_t X, int32_t firstY, int32_t rows, double* sx, double* sy, uint8_t* inside) {
        fill(g, X, firstY, 0, rows, sx, sy, inside);
      },
      column);
}

// The destination pixel (X, Y) has the parameters (u, v) of the current quad's bilinear map
//
//   TL ---- e1 ---- TR        u runs from the left edge TL-BL to the right edge TR-BR,
//   |                |        v from the top edge TL-TR to the bottom edge BL-BR;
//   f1              f2        each is the root, with the minus sign, of a quadratic whose
//   |                |        leading coefficient vanishes when the opposite edges run
//   BL ---- e2 ---- BR        parallel (then the equation is linear).
//
// and is given the source sample at the same (u, v) of the rest quad.
bool CResampleEngine::MapQuad(const image::CImageRecord& source, image::CImageRecord& destination, const CQuad& rest,
                              const CQuad& current, const std::function<void()>& betweenColumns) {
  // A nested call from betweenColumns gets scratch of its own, so the running call's column
  // buffers are not overwritten.
  CCellCallScope call(*this);
  const CBusyScope busy(*this, bool(betweenColumns));
  // The range 0 to INT32_MAX leaves the box as QuadBox makes it. An empty betweenColumns becomes a
  // null pointer, so no dispatch is tried.
  return MapQuadPart(source, destination, rest, current, SwitchSampling(), call.scratch, 0, INT32_MAX, 0, INT32_MAX,
                     betweenColumns ? &betweenColumns : nullptr);
}

bool CResampleEngine::MapQuadPart(const image::CImageRecord& source, image::CImageRecord& destination,
                                  const CQuad& rest, const CQuad& current, Sampling sampling, CScratch& scratch,
                                  int32_t fromX, int32_t toX, int32_t fromY, int32_t toY,
    const std::function<void()>* betweenColumns) {
  const QuadGeometry g = MakeQuadGeometry(rest, current);
  CellBox box = QuadBox(current, destination.width, destination.height);
  // The part range is inclusive at both ends. A part that misses the quad's box returns false
  // before any sampler is built.
  box.minX = std::max(box.minX, fromX);
  box.maxX = std::min(box.maxX, toX);
  box.minY = std::max(box.minY, fromY);
  box.maxY = std::min(box.maxY, toY);
  if (box.Empty()) return false;

  // The rest corners' bounding box holds every source position with u and v in 0..1, because the
  // bilinear weights are non-negative and sum to 1.
  CCellSampler sampler(*this, scratch, source, destination, sampling,
                       std::min({rest.tl.x, rest.tr.x, rest.bl.x, rest.br.x}),
                       std::max({rest.tl.x, rest.tr.x, rest.bl.x, rest.br.x}),
                       std::min({rest.tl.y, rest.tr.y, rest.bl.y, rest.br.y}),
                       std::max({rest.tl.y, rest.tr.y, rest.bl.y, rest.br.y}));
  if (!sampler.Ready()) return false;

  const int32_t rows = box.maxY - box.minY + 1;
  scratch.SizeColumns(rows);
  double* sx = scratch.columnX.data();
  double* sy = scratch.columnY.data();
  uint8_t* inside = scratch.columnInside.data();
  // Each column is filled before it is sampled, since every column reuses the same sx, sy and
  // inside buffers.
  for (int32_t X = box.minX; X <= box.maxX; ++X) {
    (HasAvx2() ? QuadColumnAvx2 : QuadColumnPortable)(g, X, box.minY, 0, rows, sx, sy, inside);
    sampler.SampleColumn(X, box.minY, rows, sx, sy, inside);
    // DispatchIfDue is passed the number of rows just sampled.
    if (betweenColumns) DispatchIfDue(rows, *betweenColumns);
  }
  // True even when no pixel of the box fell inside the quad.
  return true;
}

bool CResampleEngine::MapQuad(const image::CImageRecord& source, image::CImageRecord& destination, double restTLx,
                              double restTLy, double restTRx, double restTRy, double restBLx, double restBLy,
                              double restBRx, double restBRy, double tlx, double tly, double trx, double try_,
                              double blx, double bly, double brx, double bry,
                              const std::function<void()>& betweenColumns) {
  // Both quads take their corners in the order TL, TR, BL, BR.
  const CQuad rest{{restTLx, restTLy}, {restTRx, restTRy}, {restBLx, restBLy}, {restBRx, restBRy}};
  return MapQuad(source, destination, rest, CQuad{{tlx, tly}, {trx, try_}, {blx, bly}, {brx, bry}}, betweenColumns);
}

}  // namespace warp
