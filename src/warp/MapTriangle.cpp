/*
 * Maps triangle cells. Each destination pixel in the box of the current triangle gets barycentric
 * coordinates (a, b) and is sampled at the same combination of the rest triangle's corners.
 * MakeTriangleGeometry computes the edge vectors and determinant once. A column fill, AVX2 or
 * portable with identical results, writes positions and inside flags for each column.
 * MapTrianglePart alternates that fill with a CCellSampler over shared scratch buffers, and
 * TriangleSourceColumns passes the columns to ForEachBoxColumn's handler instead.
 */
#include <algorithm>
#include <climits>

#include "warp/CellBox.h"
#include "warp/CellColumns.h"
#include "warp/CellSampler.h"
#include "warp/CpuFeatures.h"
#include "warp/ResampleEngine.h"
#include "warp/SourceMap.h"

namespace warp {
namespace {

struct TriangleGeometry {
  // d1 and d2 are the current edges from P0, and det is their cross product. s1 and s2 are the
  // matching rest edges.
  double p0x, p0y, d1x, d1y, d2x, d2y, det;
  double rest0x, rest0y, s1x, s1y, s2x, s2y;
};

// Barycentric coordinates and source positions of the rows from..count-1 of column X.
void TriangleColumnPortable(const TriangleGeometry& g, int32_t X, int32_t firstY, int32_t from, int32_t count,
                            double* sx, double* sy, uint8_t* inside) {
  const double xFromP0 = X - g.p0x;
  const double aLeft = xFromP0 * g.d2y, bRight = xFromP0 * g.d1y;
  for (int32_t i = from; i < count; ++i) {
    const double yFromP0 = (firstY + i) - g.p0y;
    // Cramer's rule on d1 a + d2 b = (X, Y) - P0. For P0 (0, 0), P1 (4, 0) and P2 (0, 4), det =
    // 16, and pixel (1, 2) gives a = 4 / 16 = 0.25 and b = 8 / 16 = 0.5, inside since a + b =
    // 0.75.
    const double a = (aLeft - yFromP0 * g.d2x) / g.det;
    const double b = (yFromP0 * g.d1x - bRight) / g.det;
    // With det zero, a numerator that is not zero gives an infinity rather than a NaN, and that
    // still fails b >= 0 or a + b <= 1, so the pixel stays outside.
    inside[i] = a >= 0.0 && b >= 0.0 && a + b >= 0.0 && a + b <= 1.0;
    // Rows outside still get positions; only the inside flag decides whether they are sampled.
    sx[i] = g.rest0x + a * g.s1x + b * g.s2x;
    sy[i] = g.rest0y + a * g.s1y + b * g.s2y;
  }
}

#if MESHMORPH_X86
// Four rows at a time, with the portable loop's operations in its order. The last group is
// written whole: the rows past count get positions of their own and are never inside, so the
// buffers must hold count rounded up to a multiple of four.
__attribute__((target("avx2"))) void TriangleColumnAvx2(const TriangleGeometry& g, int32_t X, int32_t firstY,
                                                        int32_t, int32_t count, double* sx, double* sy,
                                                        uint8_t* inside) {
  const double xFromP0 = X - g.p0x;
  // The column terms are formed in scalar code, as in the portable loop, and then broadcast to all
  // four lanes.
  const __m256d aLeft = _mm256_set1_pd(xFromP0 * g.d2y), bRight = _mm256_set1_pd(xFromP0 * g.d1y);
  const __m256d p0y = _mm256_set1_pd(g.p0y), d1x = _mm256_set1_pd(g.d1x), d2x = _mm256_set1_pd(g.d2x);
  const __m256d det = _mm256_set1_pd(g.det), zero = _mm256_setzero_pd(), one = _mm256_set1_pd(1.0);
  const __m256d rest0x = _mm256_set1_pd(g.rest0x), rest0y = _mm256_set1_pd(g.rest0y);
  const __m256d s1x = _mm256_set1_pd(g.s1x), s1y = _mm256_set1_pd(g.s1y);
  const __m256d s2x = _mm256_set1_pd(g.s2x), s2y = _mm256_set1_pd(g.s2y);
  // Whole numbers of rows, exact in doubles.
  __m256d y = _mm256_add_pd(_mm256_set1_pd(firstY), _mm256_setr_pd(0.0, 1.0, 2.0, 3.0));
  // The from argument is not read; both callers here pass 0.
  for (int32_t i = 0; i < count; i += 4, y = _mm256_add_pd(y, _mm256_set1_pd(4.0))) {
    const __m256d yFromP0 = _mm256_sub_pd(y, p0y);
    // Each lane divides by det rather than multiplying by a reciprocal, which keeps the portable
    // loop's rounding.
    const __m256d a = _mm256_div_pd(_mm256_sub_pd(aLeft, _mm256_mul_pd(yFromP0, d2x)), det);
    const __m256d b = _mm256_div_pd(_mm256_sub_pd(_mm256_mul_pd(yFromP0, d1x), bRight), det);
    // The sum is formed once for both bounds; the portable loop forms the same a + b twice with
    // the same result.
    const __m256d sum = _mm256_add_pd(a, b);
    const __m256d in = _mm256_and_pd(
        _mm256_and_pd(_mm256_cmp_pd(a, zero, _CMP_GE_OQ), _mm256_cmp_pd(b, zero, _CMP_GE_OQ)),
        _mm256_and_pd(_mm256_cmp_pd(sum, zero, _CMP_GE_OQ), _mm256_cmp_pd(sum, one, _CMP_LE_OQ)));
    const int mask = _mm256_movemask_pd(in) & RowsBefore(count - i);
    SetFlagsOfFour(inside + i, mask);
    _mm256_storeu_pd(sx + i, _mm256_add_pd(_mm256_add_pd(rest0x, _mm256_mul_pd(a, s1x)), _mm256_mul_pd(b, s2x)));
    _mm256_storeu_pd(sy + i, _mm256_add_pd(_mm256_add_pd(rest0y, _mm256_mul_pd(a, s1y)), _mm256_mul_pd(b, s2y)));
  }
}
#else
// On other targets the name stands for the portable loop, so the selection compiles; HasAvx2 is
// false there.
constexpr auto TriangleColumnAvx2 = TriangleColumnPortable;
#endif

TriangleGeometry MakeTriangleGeometry(const CTriangle& rest, const CTriangle& current) {
  const CellPoint &p0 = current.p0, &p1 = current.p1, &p2 = current.p2;
  TriangleGeometry g;
  g.p0x = p0.x, g.p0y = p0.y;
  g.d1x = p1.x - p0.x, g.d1y = p1.y - p0.y;
  g.d2x = p2.x - p0.x, g.d2y = p2.y - p0.y;
  g.det = g.d2y * g.d1x - g.d2x * g.d1y;
  g.rest0x = rest.p0.x, g.rest0y = rest.p0.y;
  g.s1x = rest.p1.x - rest.p0.x, g.s1y = rest.p1.y - rest.p0.y;
  g.s2x = rest.p2.x - rest.p0.x, g.s2y = rest.p2.y - rest.p0.y;
  return g;
}

CellBox TriangleBox(const CTriangle& current, int32_t width, int32_t height) {
  const CellPoint &p0 = current.p0, &p1 = current.p1, &p2 = current.p2;
  return MakeCellBox({p0.x, p1.x, p2.x}, {p0.y, p1.y, p2.y}, width, height);
}

}  // namespace

void TriangleSourceColumns(const CTriangle& rest, const CTriangle& current, int32_t width, int32_t height,
                           const SourceColumn& column) {
  const TriangleGeometry g = MakeTriangleGeometry(rest, current);
  const auto fill = HasAvx2() ? TriangleColumnAvx2 : TriangleColumnPortable;
  ForEachBoxColumn(
      TriangleBox(current, width, height),
      [&](int32_t X, int32_t firstY, int32_t rows, double* sx, double* sy, uint8_t* inside) {
        fill(g, X, firstY, 0, rows, sx, sy, inside);
      },
      column);
}

// The destination pixel (X, Y) has the barycentric coordinates a along P0->P1 and b along
// P0->P2 of the current triangle and is given the source sample at P0' + a (P1' - P0') +
// b (P2' - P0'). A triangle of zero area gives coordinates that are not numbers, and no pixel.
bool CResampleEngine::MapTriangle(const image::CImageRecord& source, image::CImageRecord& destination,
                                  const CTriangle& rest, const CTriangle& current,
                                  const std::function<void()>& betweenColumns) {
  // A nested call from betweenColumns takes scratch of its own, leaving the running call's column
  // buffers as they were.
  CCellCallScope call(*this);
  const CBusyScope busy(*this, bool(betweenColumns));
  return MapTrianglePart(source, destination, rest, current, SwitchSampling(), call.scratch, 0, INT32_MAX, 0, INT32_MAX,
                         betweenColumns ? &betweenColumns : nullptr);
}

bool CResampleEngine::MapTrianglePart(const image::CImageRecord& source, image::CImageRecord& destination,
                                      const CTriangle& rest, const CTriangle& current, Sampling sampling,
                                      CScratch& scratch,
                                      int32_t fromX, int32_t toX, int32_t fromY, int32_t toY,
    const std::function<void()>* betweenColumns) {
  const TriangleGeometry g = MakeTriangleGeometry(rest, current);
  CellBox box = TriangleBox(current, destination.width, destination.height);
  // Clipped to the inclusive part range. A part outside the triangle's box returns false with
  // nothing sampled.
  box.minX = std::max(box.minX, fromX);
  box.maxX = std::min(box.maxX, toX);
  box.minY = std::max(box.minY, fromY);
  box.maxY = std::min(box.maxY, toY);
  if (box.Empty()) return false;

  // The rest vertices' bounding box holds every position with a, b >= 0 and a + b <= 1, because
  // these are convex combinations of the vertices.
  CCellSampler sampler(*this, scratch, source, destination, sampling,
                       std::min({rest.p0.x, rest.p1.x, rest.p2.x}), std::max({rest.p0.x, rest.p1.x, rest.p2.x}),
                       std::min({rest.p0.y, rest.p1.y, rest.p2.y}), std::max({rest.p0.y, rest.p1.y, rest.p2.y}));
  if (!sampler.Ready()) return false;

  const int32_t rows = box.maxY - box.minY + 1;
  scratch.SizeColumns(rows);
  double* sx = scratch.columnX.data();
  double* sy = scratch.columnY.data();
  uint8_t* inside = scratch.columnInside.data();
  // Each column is filled before it is sampled, since every column reuses sx, sy and inside.
  for (int32_t X = box.minX; X <= box.maxX; ++X) {
    (HasAvx2() ? TriangleColumnAvx2 : TriangleColumnPortable)(g, X, box.minY, 0, rows, sx, sy, inside);
    sampler.SampleColumn(X, box.minY, rows, sx, sy, inside);
    if (betweenColumns) DispatchIfDue(rows, *betweenColumns);
  }
  // True even when no pixel of the box fell inside the triangle.
  return true;
}

bool CResampleEngine::MapTriangle(const image::CImageRecord& source, image::CImageRecord& destination,
                                  double rest0x, double rest0y, double rest1x, double rest1y, double rest2x,
                                  double rest2y, double p0x, double p0y, double p1x, double p1y, double p2x,
                                  double p2y, const std::function<void()>& betweenColumns) {
  return MapTriangle(source, destination, CTriangle{{rest0x, rest0y}, {rest1x, rest1y}, {rest2x, rest2y}},
                     CTriangle{{p0x, p0y}, {p1x, p1y}, {p2x, p2y}}, betweenColumns);
}

}  // namespace warp
