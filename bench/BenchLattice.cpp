/*
 * Lays a grid of nodes over the middle of a width by height image, moves each node by a Gaussian
 * bump, and turns the result into per-pixel remap tables. Nodes are stored by column, index i
 * times nodesY plus j, the same order At reads them in. RectanglePixels and RestRectangle measure
 * only the first and last nodes, so they need at least one node. CellMaps first writes an identity
 * map. It then overwrites the pixels that fall inside each cell by inverting that cell's bilinear
 * map.
 */
#include "BenchLattice.h"

#include <algorithm>
#include <cmath>

namespace bench {

CBenchLattice::CBenchLattice(int32_t width, int32_t height, int nodesX, int nodesY, double maxShift)
    : nodesX(nodesX), nodesY(nodesY) {
  // The grid starts a fifth of the way in on each axis and spans three fifths of the size.
  const double left = width / 5.0, top = height / 5.0;
  const double spanX = 3.0 * width / 5.0, spanY = 3.0 * height / 5.0;
  const double centreX = width / 2.0, centreY = height / 2.0, sigma = width / 4.0;
  for (int i = 0; i < nodesX; ++i) {
    for (int j = 0; j < nodesY; ++j) {
      // Node i sits at left plus spanX times i over nodesX, so the last node stops short of the
      // span's end. For example, width 1000 and 32 nodes put node 0 at 200 and node 31 at 781.25.
      const double restX = left + spanX * i / nodesX, restY = top + spanY * j / nodesY;
      const double dx = restX - centreX, dy = restY - centreY;
      // The shift is maxShift at the centre and falls off with sigma, a quarter of the width, on
      // both axes. A node one sigma from the centre moves about 0.61 of maxShift.
      const double shift = maxShift * std::exp(-(dx * dx + dy * dy) / (2 * sigma * sigma));
      // The direction (0.8, 0.6) has unit length, so every node moves exactly shift pixels. The
      // braces follow Node's order: x, y, restX, restY.
      nodes.push_back({restX + 0.8 * shift, restY + 0.6 * shift, restX, restY});
    }
  }
}

double CBenchLattice::RectanglePixels() const {
  const Node& first = At(0, 0);
  const Node& last = At(nodesX - 1, nodesY - 1);
  // The area between the corner rest nodes, for example 581.25 squared for width and height 1000
  // with 32 nodes.
  return (last.restX - first.restX) * (last.restY - first.restY);
}

CBenchLattice::Rectangle CBenchLattice::RestRectangle() const {
  const Node& first = At(0, 0);
  const Node& last = At(nodesX - 1, nodesY - 1);
  // Ceiling on the near edge and floor on the far edge keep only pixels wholly inside, so 781.25
  // becomes 781.
  return {int32_t(std::ceil(first.restX)), int32_t(std::ceil(first.restY)), int32_t(std::floor(last.restX)),
          int32_t(std::floor(last.restY))};
}

void CBenchLattice::CellMaps(int32_t width, int32_t height, bool inverse, std::vector<float>& mapX,
                             std::vector<float>& mapY) const {
  mapX.resize(size_t(width) * size_t(height));
  mapY.resize(mapX.size());
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      // The identity entries stay for every pixel that no cell claims.
      mapX[size_t(y) * size_t(width) + size_t(x)] = float(x);
      mapY[size_t(y) * size_t(width) + size_t(x)] = float(y);
    }
  struct Point {
    double x, y;
  };
  for (int i = 0; i + 1 < nodesX; ++i)
    for (int j = 0; j + 1 < nodesY; ++j) {
      // The corner order must match the weights in at: q[0] takes (1-u)(1-v), q[1] takes u(1-v),
      // q[2] takes (1-u)v and q[3] takes uv.
      const Node* corners[4] = {&At(i, j), &At(i + 1, j), &At(i, j + 1), &At(i + 1, j + 1)};  // tl tr bl br
      Point to[4], from[4];
      for (int k = 0; k < 4; ++k) {
        const Point rest{corners[k]->restX, corners[k]->restY}, now{corners[k]->x, corners[k]->y};
        // With inverse set, the rest and current shapes swap roles between destination and source.
        to[k] = inverse ? rest : now;
        from[k] = inverse ? now : rest;
      }
      const auto at = [](const Point* q, double u, double v) {
        return Point{(1 - u) * (1 - v) * q[0].x + u * (1 - v) * q[1].x + (1 - u) * v * q[2].x + u * v * q[3].x,
                     (1 - u) * (1 - v) * q[0].y + u * (1 - v) * q[1].y + (1 - u) * v * q[2].y + u * v * q[3].y};
      };
      // Only pixels inside the destination quad's bounding box, clipped to the image, are
      // searched.
      double left = to[0].x, right = to[0].x, top = to[0].y, bottom = to[0].y;
      for (const Point& p : to) {
        left = std::min(left, p.x), right = std::max(right, p.x);
        top = std::min(top, p.y), bottom = std::max(bottom, p.y);
      }
      for (int32_t y = std::max(0, int32_t(std::ceil(top))); y <= std::min(height - 1, int32_t(std::floor(bottom))); ++y)
        for (int32_t x = std::max(0, int32_t(std::ceil(left))); x <= std::min(width - 1, int32_t(std::floor(right)));
             ++x) {
          // Newton's method on the bilinear map of the destination cell; cells are nearly
          // parallelograms, so a few steps reach rounding.
          double u = 0.5, v = 0.5;
          for (int step = 0; step < 8; ++step) {
            const Point p = at(to, u, v);
            const double ux = (1 - v) * (to[1].x - to[0].x) + v * (to[3].x - to[2].x);
            const double uy = (1 - v) * (to[1].y - to[0].y) + v * (to[3].y - to[2].y);
            const double vx = (1 - u) * (to[2].x - to[0].x) + u * (to[3].x - to[1].x);
            const double vy = (1 - u) * (to[2].y - to[0].y) + u * (to[3].y - to[1].y);
            // ux, uy, vx and vy are the partial derivatives of the map at (u, v). The two updates
            // below solve the 2 by 2 Jacobian system for the residual (ex, ey) by Cramer's rule.
            const double det = ux * vy - uy * vx, ex = x - p.x, ey = y - p.y;
            u += (ex * vy - ey * vx) / det;
            v += (ux * ey - uy * ex) / det;
          }
          constexpr double slack = 1e-9;
          // The slack lets a pixel on a shared edge pass in both neighbouring cells. The cell
          // visited later in the i, j loop then writes last.
          if (u < -slack || u > 1 + slack || v < -slack || v > 1 + slack) continue;
          // The source is the same (u, v) taken in the other quad.
          const Point source = at(from, u, v);
          mapX[size_t(y) * size_t(width) + size_t(x)] = float(source.x);
          mapY[size_t(y) * size_t(width) + size_t(x)] = float(source.y);
        }
    }
}

}  // namespace bench
