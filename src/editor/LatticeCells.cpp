/*
 * Turns the lattice into the list of cells that the resampling engine maps from rest positions to
 * current ones. Only cells with a moved corner are listed, as quads, as two triangles each, or in
 * smooth mode as a grid of sub-quads cut from a node's neighbourhood. As cells are added, a
 * DirtyBox grows to the current corners. FinalizeRecord chains these steps: it copies the source,
 * marks moved nodes by a threshold, builds the cells and hands them to the engine with the
 * filter's sampling.
 */
#include "editor/LatticeCells.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "editor/SmoothSurface.h"
#include "editor/WarpSettingsDlg.h"
#include "viewer/ViewRect.h"
#include "warp/SmoothKernel.h"

namespace editor {

namespace {

// How far from its rest position a node must be for the finalize pass to count it as moved.
constexpr double kFinalizeMovedThreshold = 0.02;

// The two ends of every mapping: where a node lay in the starting picture and where it lies now.
warp::CellPoint Rest(const LatticeNode& node) { return {node.restX, node.restY}; }
warp::CellPoint Current(const LatticeNode& node) { return {node.x, node.y}; }

// Appends only cells for which SmoothCellMoved holds, each cut into across × down sub-quads whose
// counts come per column and per row. For example, with across 3 and down 2 a cell adds 6
// mappings.
void AddSmoothCells(CLattice& nodes, std::vector<warp::CCellMapping>& cells, DirtyBox& box) {
  const SubCellCounts counts = SmoothSubCellCounts(nodes);
  // The cells to cut first, so that the list of their sub-quads is made in one allocation.
  std::vector<std::pair<int, int>> moved;
  size_t total = cells.size();
  // Nodes are numbered from 1, so cell (i, j) lies between node columns i and i+1 and rows j and
  // j+1.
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
    // The same neighbourhood taken once at rest and once as it is now, so rest[k] and current[k]
    // are matching sub-corners.
    SubCorners(Neighbourhood(nodes, i, j, true), across, down, rest);
    SubCorners(Neighbourhood(nodes, i, j, false), across, down, current);
    auto at = [down](const std::vector<warp::CellPoint>& corners, int s, int t) {
      return corners[SubCornerIndex(s, t, down)];
    };
    for (int s = 0; s < across; ++s) {
      for (int t = 0; t < down; ++t) {
        warp::CCellMapping& cell = cells.emplace_back();
        // Corners go in the order top-left, top-right, bottom-left, bottom-right, the same as in
        // quad mode.
        cell.restQuad = {at(rest, s, t), at(rest, s + 1, t), at(rest, s, t + 1), at(rest, s + 1, t + 1)};
        cell.currentQuad = {at(current, s, t), at(current, s + 1, t), at(current, s, t + 1), at(current, s + 1, t + 1)};
      }
    }
    // Only current corners widen the box, because the destination is written where the nodes now
    // are.
    for (const warp::CellPoint& corner : current) box.Extend(corner.x, corner.y);
  }
}

}  // namespace

// Truncates to whole pixels and only ever grows the box.
void DirtyBox::Extend(double x, double y) {
  const int ix = viewer::Truncate(x), iy = viewer::Truncate(y);
  minX = std::min(minX, ix);
  minY = std::min(minY, iy);
  maxX = std::max(maxX, ix);
  maxY = std::max(maxY, iy);
}

// The box is extended and never reset, so it ends up covering what it held before plus every
// listed cell.
std::vector<warp::CCellMapping> CellsToMap(CLattice& nodes, CellMode mode, DirtyBox& box) {
  std::vector<warp::CCellMapping> cells;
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
    for (const LatticeNode* corner : {&p0, &p1, &p2}) box.Extend(corner->x, corner->y);
  };
  nodes.ForEachCell([&](int, int, const LatticeNode& tl, const LatticeNode& tr, const LatticeNode& bl,
                       const LatticeNode& br) {
    if (mode == CellMode::triangle) {
      // The diagonal runs from bottom-left to top-right. Each triangle is listed on its own, so if
      // only tl moved, just (tl, bl, tr) is mapped.
      addTriangle(tl, bl, tr);
      addTriangle(bl, br, tr);
      return;
    }
    if (!(tl.moved || tr.moved || bl.moved || br.moved)) return;
    warp::CCellMapping& cell = cells.emplace_back();
    cell.restQuad = {Rest(tl), Rest(tr), Rest(bl), Rest(br)};
    cell.currentQuad = {Current(tl), Current(tr), Current(bl), Current(br)};
    for (const LatticeNode* corner : {&tl, &tr, &bl, &br}) box.Extend(corner->x, corner->y);
  });
  return cells;
}

// Overwrites every node's moved flag. A node 0.01 pixels from rest counts as unmoved, so its cells
// are left out unless a neighbour moved.
void MarkFinalizeMoved(CLattice& nodes) {
  nodes.ForEachNode([](int, int, LatticeNode& node) {
    node.moved = std::fabs(node.x - node.restX) > kFinalizeMovedThreshold ||
                 std::fabs(node.y - node.restY) > kFinalizeMovedThreshold;
  });
}

// Only kSmoothFilter picks the smooth bank; any other value picks the editor's bank.
const warp::CKernelBankSpec& FinalizeBank(int finalizeFilter) {
  return finalizeFilter == kSmoothFilter ? warp::kSmoothKernelBank : warp::kEditorKernelBank;
}

warp::Sampling FinalizeSampling(int finalizeFilter) {
  return finalizeFilter == kSmoothFilter ? warp::kSmoothFinalizeSampling : warp::kFinalizeSampling;
}

bool FinalizeRecord(warp::CResampleEngine& engine, CLattice& nodes, CellMode mode, int finalizeFilter,
                    const image::CImageRecord& source, image::CImageRecord& destination) {
  // The destination starts as a copy of the source, so pixels in cells that are not listed stay as
  // they were.
  image::CopyRecord(destination, source);
  if (!destination.valid) return false;
  MarkFinalizeMoved(nodes);
  DirtyBox box;
  std::vector<warp::CCellMapping> cells = CellsToMap(nodes, mode, box);
  engine.MapCells(source, destination, std::move(cells), FinalizeSampling(finalizeFilter));
  return true;
}

}  // namespace editor
