// The drag that computes what the view shows: screen passes during the drag, and the completion
// of the full-size preview before anything else reads it.

#include <algorithm>
#include <utility>

#include "deform/Session.h"

namespace deform {

namespace {

image::PixelBox Intersect(const image::PixelBox& a, const image::PixelBox& b) {
  if (a.Empty() || b.Empty()) return {};
  const image::PixelBox both{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                             std::min(a.bottom, b.bottom)};
  return both.Empty() ? image::PixelBox{} : both;
}

// The undo picture keeps a quarter of the written box more on each side, as the live pass does,
// but within what the view shows: a screen pass gathers each sample about once and nothing
// the view leaves out.
image::PixelBox KeptAheadInView(const image::PixelBox& kept, const image::PixelBox& box, const image::PixelBox& limit) {
  if (kept.Contains(box)) return box;
  const image::PixelBox whole = Intersect(kept, limit).Union(box);
  const int32_t marginX = (whole.right - whole.left + 1) / 4, marginY = (whole.bottom - whole.top + 1) / 4;
  const image::PixelBox ahead{whole.left - marginX, whole.top - marginY, whole.right + marginX,
                              whole.bottom + marginY};
  return Intersect(ahead, limit).Union(box);
}

// A point of the preview taken onto a reduced copy of blocks of block whose pixel (i, j) stands
// for preview pixel (i block + block / 2, j block + block / 2). Bilinear and barycentric
// coordinates are kept by such a map, so a cell mapped there with the committed picture as its
// source gives each reduced pixel what the full-size pass gives the pixel it stands for.
warp::CellPoint Reduced(const warp::CellPoint& p, int block, double offset) {
  return {(p.x - offset) / block, (p.y - offset) / block};
}

}  // namespace

void CSession::ForgetDragView() {
  touchedNodes.assign(size_t(nodes.PointsX()) * size_t(nodes.PointsY()), 0);
  dragPending = false;
  pendingBox = {};
}

void CSession::MarkTouched() {
  const size_t count = size_t(nodes.PointsX()) * size_t(nodes.PointsY());
  if (touchedNodes.size() != count) touchedNodes.assign(count, 0);
  size_t k = 0;
  nodes.ForEachNode([&](int, int, const LatticeNode& node) {
    if (node.moved) touchedNodes[k] = 1;
    ++k;
  });
}

bool CSession::ScreenPass(CellMode mode, const CDragView& view, image::PixelBox& corners) {
  CPassPlan plan = PlanLivePass(nodes, mode, preview.width, preview.height);
  corners = {};
  MarkTouched();
  // A touched node that no longer counts as moved leaves cells this pass does not map.
  bool everyTouchedMoved = true;
  size_t k = 0;
  nodes.ForEachNode([&](int, int, const LatticeNode& node) {
    if (touchedNodes[k++] && !node.moved) everyTouchedMoved = false;
  });
  if (!everyTouchedMoved) dragPending = true;
  if (plan.cells.empty()) return true;
  const image::PixelBox whole{0, 0, preview.width - 1, preview.height - 1};
  const image::PixelBox visible = view.visible.Empty() ? whole : Intersect(view.visible, whole);
  dragPending = true;
  pendingBox = pendingBox.Union(plan.box);
  corners = plan.corners;
  const image::PixelBox shown = Intersect(plan.box, visible);
  if (shown.Empty()) return true;

  if (view.level && view.block >= 2) {
    const int b = view.block;
    // From the committed picture's means, a block pixel stands at its block's centre, and the
    // rest corners go onto the blocks too; from the committed picture itself, at one pixel of
    // its block, and the rest corners stay.
    const bool fromMeans = view.committedLevel && view.committedLevel->width == view.level->width &&
                           view.committedLevel->height == view.level->height;
    const double offset = fromMeans ? (b - 1) / 2.0 : double(b / 2);
    const auto reduceTriangle = [&](warp::CTriangle& t) {
      t = {Reduced(t.p0, b, offset), Reduced(t.p1, b, offset), Reduced(t.p2, b, offset)};
    };
    const auto reduceQuad = [&](warp::CQuad& q) {
      q = {Reduced(q.tl, b, offset), Reduced(q.tr, b, offset), Reduced(q.bl, b, offset), Reduced(q.br, b, offset)};
    };
    for (warp::CCellMapping& cell : plan.cells) {
      if (cell.triangle) {
        reduceTriangle(cell.currentTriangle);
        if (fromMeans) reduceTriangle(cell.restTriangle);
      } else {
        reduceQuad(cell.currentQuad);
        if (fromMeans) reduceQuad(cell.restQuad);
      }
    }
    engine.MapCellsWithin(fromMeans ? *view.committedLevel : committed, *view.level, std::move(plan.cells),
                          warp::kLiveSampling, shown.left / b, shown.top / b, shown.right / b, shown.bottom / b);
    return true;
  }

  if (!KeepUndoOver(KeptAheadInView(undo.kept.Box(), shown, Intersect(pullReach, visible)))) return false;
  unlikeCommitted = unlikeCommitted.Union(plan.box);
  pullWritten = pullWritten.Union(plan.box);
  // A pass that writes its whole box while every touched node still counts as moved is the
  // completion itself: its cells are the touched ones, and they cover all the earlier passes
  // wrote (the nodes around them have not moved).
  const bool wholeBox = shown.left == plan.box.left && shown.top == plan.box.top && shown.right == plan.box.right &&
                     shown.bottom == plan.box.bottom;
  engine.MapCellsWithin(committed, preview, std::move(plan.cells), warp::kLiveSampling, shown.left, shown.top,
                        shown.right, shown.bottom);
  if (wholeBox && everyTouchedMoved) {
    dragPending = false;
    pendingBox = {};
  }
  return true;
}

bool CSession::CompleteDrag(CellMode mode, image::PixelBox& written, const std::function<void()>& betweenSlices) {
  written = {};
  if (!dragPending) return true;
  // The touched cells count as moved for one pass; the flags the pull set come back after it.
  MarkTouched();
  std::vector<uint8_t> moved;
  moved.reserve(touchedNodes.size());
  size_t k = 0;
  nodes.ForEachNode([&](int, int, LatticeNode& node) {
    moved.push_back(node.moved ? 1 : 0);
    node.moved = touchedNodes[k++] != 0;
  });
  CPassPlan plan = PlanLivePass(nodes, mode, preview.width, preview.height);
  k = 0;
  nodes.ForEachNode([&](int, int, LatticeNode& node) { node.moved = moved[k++] != 0; });

  written = pendingBox.Union(plan.box);
  dragPending = false;
  pendingBox = {};
  bool kept = true;
  if (undo.valid && !undo.kept.Widen(preview, plan.box, betweenSlices)) {
    undo.kept.Release();
    undo.valid = false;
    kept = false;
  }
  // The mapping's first slice is not to add to what the gathering did since its last call.
  if (betweenSlices) betweenSlices();
  unlikeCommitted = unlikeCommitted.Union(plan.box);
  pullWritten = pullWritten.Union(plan.box);
  std::function<bool(double)> slices;
  if (betweenSlices) {
    slices = [&betweenSlices](double) {
      betweenSlices();
      return true;
    };
  }
  engine.MapCells(committed, preview, std::move(plan.cells), warp::kLiveSampling, slices);
  return kept;
}

}  // namespace deform
