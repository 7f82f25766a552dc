/*
 * Builds the Catmull-Rom surface over the lattice. Extended continues the nodes past the edges,
 * and Gather collects a cell's 4 by 4 neighbourhood of rest positions, current positions or
 * weights. SurfacePoint and SubCorners evaluate a neighbourhood with the same arithmetic, down the
 * columns first and then across; SubCorners reuses each row's column sums. SmoothCellMoved decides
 * whether a cell needs mapping, and SmoothSubCellCounts picks how finely each column and row of
 * cells is cut, from its longest edge at rest.
 */
#include "deform/SmoothSurface.h"

#include <algorithm>
#include <cmath>

namespace deform {

void CatmullRomWeights(double t, double weights[4]) {
  // Horner forms that give exactly 0 and 1 at both ends, so that the surface meets the nodes.
  const double tt = t * t;
  // At t = 0.5 the weights are -0.0625, 0.5625, 0.5625 and -0.0625, which sum to 1.
  weights[0] = 0.5 * ((-t + 2.0) * t - 1.0) * t;
  weights[1] = 0.5 * ((3.0 * t - 5.0) * tt + 2.0);
  weights[2] = 0.5 * ((-3.0 * t + 4.0) * tt + t);
  weights[3] = 0.5 * (t - 1.0) * tt;
}

namespace {

enum class Field { rest, current, weight };

warp::CellPoint Position(const LatticeNode& node, Field field) {
  switch (field) {
    case Field::rest: return {node.restX, node.restY};
    case Field::current: return {node.x, node.y};
    // The weight rides in x with y at 0, so the same point arithmetic interpolates it.
    default: return {node.weight, 0.0};
  }
}

// Node (i, j), or for one index one step beyond the lattice the straight continuation of the
// last two nodes along that index.
warp::CellPoint Extended(const CLattice& nodes, int i, int j, Field field) {
  const int lastI = nodes.PointsX(), lastJ = nodes.PointsY();
  // The i index is continued first by recursing with a real i, so a corner beyond both edges
  // continues values that are already continued along j.
  if (i < 1 || i > lastI) {
    const int edge = i < 1 ? 1 : lastI, inner = i < 1 ? 2 : lastI - 1;
    const warp::CellPoint a = Extended(nodes, edge, j, field), b = Extended(nodes, inner, j, field);
    // For example, an edge x of 10 and an inner x of 30 give 2·10 − 30 = −10, one step of 20
    // further out.
    return {2.0 * a.x - b.x, 2.0 * a.y - b.y};
  }
  if (j < 1 || j > lastJ) {
    const int edge = j < 1 ? 1 : lastJ, inner = j < 1 ? 2 : lastJ - 1;
    const warp::CellPoint a = Position(nodes.Node(i, edge), field), b = Position(nodes.Node(i, inner), field);
    return {2.0 * a.x - b.x, 2.0 * a.y - b.y};
  }
  return Position(nodes.Node(i, j), field);
}

double Length(const LatticeNode& a, const LatticeNode& b) { return std::hypot(b.restX - a.restX, b.restY - a.restY); }

int SubCells(double length) {
  // A 20-pixel edge gives ceil(20 / 8) = 3 sub-cells. A length of 0, or NaN, fails the count > 1
  // test and gives 1. A 200-pixel edge would give 25, which is held to 16.
  const double count = std::ceil(length / kSmoothSubCellPixels);
  if (!(count > 1.0)) return 1;
  return count >= kMostSmoothSubCells ? kMostSmoothSubCells : int(count);
}

CellNeighbourhood Gather(const CLattice& nodes, int i, int j, Field field) {
  CellNeighbourhood cell;
  for (int a = 0; a < 4; ++a) {
    // The offsets −1 to 2 around (i, j) follow the header's diagram, so [1][1] is TL and [2][2] is
    // BR.
    for (int b = 0; b < 4; ++b) cell.at[a][b] = Extended(nodes, i - 1 + a, j - 1 + b, field);
  }
  return cell;
}

}  // namespace

CellNeighbourhood Neighbourhood(const CLattice& nodes, int i, int j, bool rest) {
  return Gather(nodes, i, j, rest ? Field::rest : Field::current);
}

CellNeighbourhood WeightNeighbourhood(const CLattice& nodes, int i, int j) { return Gather(nodes, i, j, Field::weight); }

warp::CellPoint SurfacePoint(const CellNeighbourhood& cell, double u, double v) {
  double wu[4], wv[4];
  CatmullRomWeights(u, wu);
  CatmullRomWeights(v, wv);
  // Down each column of the neighbourhood first, then across: on a border between two cells the
  // weights across are (0, 0, 1, 0) in one and (0, 1, 0, 0) in the other, so both take the very
  // same column value.
  warp::CellPoint point{0.0, 0.0};
  for (int a = 0; a < 4; ++a) {
    double x = 0.0, y = 0.0;
    for (int b = 0; b < 4; ++b) {
      x += wv[b] * cell.at[a][b].x;
      y += wv[b] * cell.at[a][b].y;
    }
    point.x += wu[a] * x;
    point.y += wu[a] * y;
  }
  return point;
}

void SubCorners(const CellNeighbourhood& cell, int across, int down, std::vector<warp::CellPoint>& corners) {
  corners.resize(size_t(across + 1) * size_t(down + 1));
  // SurfacePoint's arithmetic in its order, with each row's column values worked out once.
  std::vector<double> weightsAcross(size_t(across + 1) * 4);
  // The weights across are worked out once for each s and reused for every row t.
  for (int s = 0; s <= across; ++s) CatmullRomWeights(double(s) / across, &weightsAcross[size_t(s) * 4]);
  for (int t = 0; t <= down; ++t) {
    double wv[4], columnX[4], columnY[4];
    CatmullRomWeights(double(t) / down, wv);
    for (int a = 0; a < 4; ++a) {
      double x = 0.0, y = 0.0;
      for (int b = 0; b < 4; ++b) {
        x += wv[b] * cell.at[a][b].x;
        y += wv[b] * cell.at[a][b].y;
      }
      columnX[a] = x;
      columnY[a] = y;
    }
    for (int s = 0; s <= across; ++s) {
      const double* wu = &weightsAcross[size_t(s) * 4];
      warp::CellPoint point{0.0, 0.0};
      for (int a = 0; a < 4; ++a) {
        point.x += wu[a] * columnX[a];
        point.y += wu[a] * columnY[a];
      }
      // The index is s-major with down + 1 corners in each column, matching SubCornerIndex.
      corners[SubCornerIndex(s, t, down)] = point;
    }
  }
}

bool SmoothCellMoved(const CLattice& nodes, int i, int j) {
  // The neighbourhood spans i−1 to i+2 and j−1 to j+2, clamped to real nodes. Continued nodes
  // follow from real ones, so checking the real nodes suffices.
  const int lastI = std::min(i + 2, nodes.PointsX()), lastJ = std::min(j + 2, nodes.PointsY());
  for (int a = std::max(i - 1, 1); a <= lastI; ++a) {
    for (int b = std::max(j - 1, 1); b <= lastJ; ++b) {
      if (nodes.Node(a, b).moved) return true;
    }
  }
  return false;
}

SubCellCounts SmoothSubCellCounts(const CLattice& nodes) {
  const int pointsX = nodes.PointsX(), pointsY = nodes.PointsY();
  // There is one entry for each column or row of cells; a lattice with a single point along a side
  // gives no entries.
  std::vector<double> widest(size_t(std::max(pointsX - 1, 0)), 0.0), tallest(size_t(std::max(pointsY - 1, 0)), 0.0);
  for (int i = 1; i <= pointsX; ++i) {
    for (int j = 1; j <= pointsY; ++j) {
      const LatticeNode& node = nodes.Node(i, j);
      // Each column of cells takes the longest horizontal rest edge over all its rows, so every
      // cell in the column is cut alike and neighbours share their border corners.
      if (i < pointsX) widest[size_t(i - 1)] = std::max(widest[size_t(i - 1)], Length(node, nodes.Node(i + 1, j)));
      if (j < pointsY) tallest[size_t(j - 1)] = std::max(tallest[size_t(j - 1)], Length(node, nodes.Node(i, j + 1)));
    }
  }
  SubCellCounts counts;
  for (double length : widest) counts.across.push_back(SubCells(length));
  for (double length : tallest) counts.down.push_back(SubCells(length));
  return counts;
}

}  // namespace deform
