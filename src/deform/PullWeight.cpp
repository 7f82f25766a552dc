/*
 * Finds which cell of the lattice, at the nodes' current positions, holds an image point, and
 * interpolates the nodes' pull weights there; CPull::Begin uses it as the share of a move the
 * pressed point gets. Smooth cells are searched sub-cell by sub-cell and read off the weight
 * surface; quads are inverted bilinearly and triangles barycentrically. A point in no cell weighs
 * 0.
 */
#include "deform/PullWeight.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <vector>

#include "deform/SmoothSurface.h"

namespace deform {

namespace {

// Parameters this far outside [0, 1] still count as inside: the point lies on an edge.
constexpr double kEdgeSlack = 1e-7;

bool Inside(double t) { return t >= -kEdgeSlack && t <= 1.0 + kEdgeSlack; }

// The quick test before the costly inversion: the corners' bounding box, widened by the slack.
bool BoxHolds(std::initializer_list<warp::CellPoint> corners, double x, double y) {
  double minX = HUGE_VAL, minY = HUGE_VAL, maxX = -HUGE_VAL, maxY = -HUGE_VAL;
  for (const warp::CellPoint& c : corners) {
    minX = std::min(minX, c.x);
    maxX = std::max(maxX, c.x);
    minY = std::min(minY, c.y);
    maxY = std::max(maxY, c.y);
  }
  return x >= minX - kEdgeSlack && x <= maxX + kEdgeSlack && y >= minY - kEdgeSlack && y <= maxY + kEdgeSlack;
}

warp::CellPoint Current(const LatticeNode& n) { return {n.x, n.y}; }

double TriangleWeight(const LatticeNode& p0, const LatticeNode& p1, const LatticeNode& p2, double x, double y,
                      bool& found) {
  const double d1x = p1.x - p0.x, d1y = p1.y - p0.y, d2x = p2.x - p0.x, d2y = p2.y - p0.y;
  // A zero determinant is a triangle collapsed to a line, which holds no point.
  const double det = d2y * d1x - d2x * d1y;
  found = false;
  if (det == 0.0) return 0.0;
  // a and b are the point's shares along p0→p1 and p0→p2: for p0 (0, 0), p1 (2, 0), p2 (0, 2) and
  // the point (1, 1), det is 4 and a = b = 0.5, on the long edge.
  const double a = ((x - p0.x) * d2y - (y - p0.y) * d2x) / det;
  const double b = ((y - p0.y) * d1x - (x - p0.x) * d1y) / det;
  if (!(a >= -kEdgeSlack && b >= -kEdgeSlack && a + b <= 1.0 + kEdgeSlack)) return 0.0;
  found = true;
  return (1.0 - a - b) * p0.weight + a * p1.weight + b * p2.weight;
}

}  // namespace

bool QuadParameters(const warp::CQuad& q, double x, double y, double& u, double& v) {
  const double ex = q.tr.x - q.tl.x, ey = q.tr.y - q.tl.y;  // along u
  const double fx = q.bl.x - q.tl.x, fy = q.bl.y - q.tl.y;  // along v
  // The bilinear map's cross term; it is zero for a parallelogram, where one Newton step lands
  // exactly.
  const double gx = q.br.x - q.bl.x - q.tr.x + q.tl.x, gy = q.br.y - q.bl.y - q.tr.y + q.tl.y;
  u = v = 0.5;
  // Newton's method from the cell's centre, at most 40 steps; without convergence the last
  // estimate is still tested.
  for (int k = 0; k < 40; ++k) {
    const double rx = q.tl.x + u * ex + v * fx + u * v * gx - x;
    const double ry = q.tl.y + u * ey + v * fy + u * v * gy - y;
    const double a = ex + v * gx, b = fx + u * gx, c = ey + v * gy, d = fy + u * gy;
    const double det = a * d - b * c;
    // A flat Jacobian, also when it is NaN, cannot be inverted: the point counts as outside.
    if (!(std::fabs(det) > 1e-12)) return false;
    const double du = (d * rx - b * ry) / det, dv = (a * ry - c * rx) / det;
    u -= du;
    v -= dv;
    if (std::fabs(du) + std::fabs(dv) < 1e-13) break;
  }
  return Inside(u) && Inside(v);
}

double WeightAt(const CLattice& nodes, CellMode mode, double x, double y) {
  double weight = 0.0;
  bool found = false;
  if (mode == CellMode::smooth) {
    const SubCellCounts counts = SmoothSubCellCounts(nodes);
    std::vector<warp::CellPoint> corners;
    for (int i = 1; i < nodes.PointsX() && !found; ++i) {
      for (int j = 1; j < nodes.PointsY() && !found; ++j) {
        // The smooth cell's sub-quads; the first one found ends every loop.
        const int across = counts.across[size_t(i - 1)], down = counts.down[size_t(j - 1)];
        SubCorners(Neighbourhood(nodes, i, j, false), across, down, corners);
        for (int s = 0; s < across && !found; ++s) {
          for (int t = 0; t < down && !found; ++t) {
            const warp::CQuad sub{corners[SubCornerIndex(s, t, down)], corners[SubCornerIndex(s + 1, t, down)],
                                  corners[SubCornerIndex(s, t + 1, down)], corners[SubCornerIndex(s + 1, t + 1, down)]};
            double u = 0.0, v = 0.0;
            if (!BoxHolds({sub.tl, sub.tr, sub.bl, sub.br}, x, y) || !QuadParameters(sub, x, y, u, v)) continue;
            found = true;
            // The sub-cell's (u, v) made parameters of the whole cell: sub-cell s = 1 of 4 with u
            // = 0.5 gives 0.375.
            weight = SurfacePoint(WeightNeighbourhood(nodes, i, j), (s + u) / across, (t + v) / down).x;
          }
        }
      }
    }
    return weight;
  }
  nodes.ForEachCell([&](int, int, const LatticeNode& tl, const LatticeNode& tr,
                                               const LatticeNode& bl, const LatticeNode& br) {
    if (!BoxHolds({Current(tl), Current(tr), Current(bl), Current(br)}, x, y)) return true;
    if (mode == CellMode::triangle) {
      // The cell is split along its bl–tr diagonal; the second triangle is tried only when the
      // first misses.
      weight = TriangleWeight(tl, bl, tr, x, y, found);
      if (!found) weight = TriangleWeight(bl, br, tr, x, y, found);
      // Walking on is asked for until a cell holds the point.
      return !found;
    }
    double u = 0.0, v = 0.0;
    if (!QuadParameters({Current(tl), Current(tr), Current(bl), Current(br)}, x, y, u, v)) return true;
    found = true;
    weight = (1.0 - u) * (1.0 - v) * tl.weight + u * (1.0 - v) * tr.weight + (1.0 - u) * v * bl.weight +
             u * v * br.weight;
    return false;
  });
  return weight;
}

}  // namespace deform
