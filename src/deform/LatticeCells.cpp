/*
 * Builds the list of cell mappings a warp pass resamples, pairing each cell's rest positions with
 * its current ones. It also widens a pixel box over the current corners it emits. Quad and
 * triangle modes walk the lattice's cells and keep only those with a moved corner. Smooth mode
 * first collects the cells that SmoothCellMoved accepts, then cuts each one into sub-quads on the
 * smooth surface.
 */
#include "deform/LatticeCells.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "deform/SmoothSurface.h"

namespace deform {

namespace {

warp::CellPoint Rest(const LatticeNode& node) { return {node.restX, node.restY}; }
warp::CellPoint Current(const LatticeNode& node) { return {node.x, node.y}; }

// Widens box to hold the whole pixel of (x, y), toward zero.
void Extend(image::PixelBox& box, double x, double y) {
  // The casts truncate toward zero, so x = -0.7 gives 0 and 3.9 gives 3. The box grows by that one
  // pixel.
  const int ix = static_cast<int>(x), iy = static_cast<int>(y);
  box = box.Union({ix, iy, ix, iy});
}

void AddSmoothCells(CLattice& nodes, std::vector<warp::CCellMapping>& cells, image::PixelBox& box) {
  const SubCellCounts counts = SmoothSubCellCounts(nodes);
  // The cells to cut first, so that the list of their sub-quads is made in one allocation.
  std::vector<std::pair<int, int>> moved;
  // total starts from the entries already in cells, so the reserve covers them too. Each moved
  // cell adds across times down sub-quads; 3 across and 2 down add 6.
  size_t total = cells.size();
  for (int i = 1; i < nodes.PointsX(); ++i) {
    for (int j = 1; j < nodes.PointsY(); ++j) {
      if (!SmoothCellMoved(nodes, i, j)) continue;
      moved.emplace_back(i, j);
      total += size_t(counts.across[size_t(i - 1)]) * size_t(counts.down[size_t(j - 1)]);
    }
  }
  cells.reserve(total);
  std::vector<warp::CellPoint> rest, current;
  for (const auto& [i, j] : moved) {
    const int across = counts.across[size_t(i - 1)], down = counts.down[size_t(j - 1)];
    // Rest and current corners are cut on the same across-by-down grid, so the sub-quad at (s, t)
    // pairs matching corners in both lists.
    SubCorners(Neighbourhood(nodes, i, j, true), across, down, rest);
    SubCorners(Neighbourhood(nodes, i, j, false), across, down, current);
    auto at = [down](const std::vector<warp::CellPoint>& corners, int s, int t) {
      return corners[SubCornerIndex(s, t, down)];
    };
    for (int s = 0; s < across; ++s) {
      for (int t = 0; t < down; ++t) {
        warp::CCellMapping& cell = cells.emplace_back();
        cell.restQuad = {at(rest, s, t), at(rest, s + 1, t), at(rest, s, t + 1), at(rest, s + 1, t + 1)};
        cell.currentQuad = {at(current, s, t), at(current, s + 1, t), at(current, s, t + 1), at(current, s + 1, t + 1)};
      }
    }
    // Only current corners widen the box; rest positions are not added to it.
    for (const warp::CellPoint& corner : current) Extend(box, corner.x, corner.y);
  }
}

}  // namespace

std::vector<warp::CCellMapping> CellsToMap(CLattice& nodes, CellMode mode, image::PixelBox& box) {
  std::vector<warp::CCellMapping> cells;
  // Smooth mode builds its whole list here and returns before the per-cell walk below.
  if (mode == CellMode::smooth) {
    AddSmoothCells(nodes, cells, box);
    return cells;
  }
  auto addTriangle = [&](const LatticeNode& p0, const LatticeNode& p1, const LatticeNode& p2) {
    if (!(p0.moved || p1.moved || p2.moved)) return;
    warp::CCellMapping& cell = cells.emplace_back();
    cell.triangle = true;
    cell.restTriangle = {Rest(p0), Rest(p1), Rest(p2)};
    cell.currentTriangle = {Current(p0), Current(p1), Current(p2)};
    for (const LatticeNode* corner : {&p0, &p1, &p2}) Extend(box, corner->x, corner->y);
  };
  nodes.ForEachCell([&](int, int, const LatticeNode& tl, const LatticeNode& tr, const LatticeNode& bl,
                       const LatticeNode& br) {
    if (mode == CellMode::triangle) {
      // TL, BL, TR and then BL, BR, TR are each emitted on their own. A cell thus gives none, one
      // or both triangles, depending on which corners moved.
      addTriangle(tl, bl, tr);
      addTriangle(bl, br, tr);
      return;
    }
    // Quad mode keeps a cell when any of its four corners moved.
    if (!(tl.moved || tr.moved || bl.moved || br.moved)) return;
    warp::CCellMapping& cell = cells.emplace_back();
    cell.restQuad = {Rest(tl), Rest(tr), Rest(bl), Rest(br)};
    cell.currentQuad = {Current(tl), Current(tr), Current(bl), Current(br)};
    for (const LatticeNode* corner : {&tl, &tr, &bl, &br}) Extend(box, corner->x, corner->y);
  });
  return cells;
}

}  // namespace deform
