/*
 * Drives a session's drags and its finalize over the caller's preview. A pull or a selection drag
 * starts through BeginDrag, which clears the written box, clips the reach to the preview and
 * restarts the undo picture with an empty kept region. Each LivePass then widens that region ahead
 * of the box it is about to write, and only after that maps the moved cells from the committed
 * picture. When widening fails, the undo picture is dropped. FinalizePreview saves the plan's box
 * aside, so a cancelled finalize leaves the preview as it was.
 */
#include "deform/Session.h"

#include <algorithm>
#include <utility>

namespace deform {

namespace {

// A pull's passes write boxes that grow as the pointer goes on; the undo picture keeps a
// quarter of the box more on each side (within the pull's reach), so that it gathers each
// sample about once rather than once per move.
image::PixelBox KeptAhead(const image::PixelBox& kept, const image::PixelBox& box, const image::PixelBox& reach) {
  // When box is already kept, it is returned as it stands, with no margin added.
  if (kept.Contains(box)) return box;
  const image::PixelBox whole = kept.Union(box);
  // The margins are a quarter of the combined box: a 100 by 40 union gives 25 more pixels on the
  // left and right and 10 more on the top and bottom.
  const int32_t marginX = (whole.right - whole.left + 1) / 4, marginY = (whole.bottom - whole.top + 1) / 4;
  // The margin stops at the reach, so the undo picture gathers no pixels the pull cannot write.
  const image::PixelBox ahead{std::max(whole.left - marginX, reach.left), std::max(whole.top - marginY, reach.top),
                              std::min(whole.right + marginX, reach.right),
                              std::min(whole.bottom + marginY, reach.bottom)};
  // The union with box is taken again, so the box asked for is covered even where it lies outside
  // the reach.
  return ahead.Union(box);
}

}  // namespace

bool CSession::KeepUndoOver(const image::PixelBox& box) {
  // With no undo picture there is nothing to keep, so the write may go ahead; it may also go ahead
  // when widening succeeded.
  if (!undo.valid || undo.kept.Widen(preview, box)) return true;
  // Widening failed: the partial kept region is released and the undo picture is marked gone, so
  // later calls return true without keeping anything.
  undo.kept.Release();
  undo.valid = false;
  return false;
}

bool CSession::ComposeUndoPicture(image::CImageRecord& whole) const {
  if (!undo.valid || !preview.valid) return false;
  // The preview supplies every sample outside the kept box, and the kept samples are then put over
  // it.
  image::CopyRecord(whole, preview);
  return whole.valid && undo.kept.Put(whole);
}

void CSession::BeginPull(CellMode mode, int x, int y, const CPullSettings& settings, const CPull::ToPullPixels& toPull,
                         const image::PixelBox& reach, std::optional<ImagePoint> pressInImage) {
  pull.Begin(nodes, mode, x, y, settings, toPull, pressInImage);
  BeginDrag(reach);
}

bool CSession::BeginSelectionDrag(double x, double y, const image::PixelBox& reach) {
  if (!selectionDrag.Begin(nodes, x, y)) return false;
  BeginDrag(reach);
  return true;
}

bool CSession::MoveSelectionDrag(SelectionDragKind kind, double dx, double dy, bool borderMovable,
                                 const LatticeRect& rect) {
  selectionDrag.Move(nodes, kind, dx, dy, borderMovable, preview.width, preview.height, rect);
  return !nodes.ForEachNode([](int, int, const LatticeNode& n) { return !n.moved; });
}

void CSession::BeginDrag(const image::PixelBox& reach) {
  pullWritten = {};
  pullReach = reach.Clipped(preview.width, preview.height);
  ForgetDragView();
  // The old undo picture is released before the new one keeps anything, and the new one keeps an
  // empty box, so the press copies no pixels.
  undo.kept.Release();
  undo.valid = undo.kept.Keep(preview, {});
  undo.width = preview.width;
  undo.height = preview.height;
  undo.colour = preview.colour;
}

bool CSession::MovePull(double dx, double dy, const CPullSettings& settings, const LatticeRect& rect) {
  // An empty box from Move means no node counts as moved.
  return !pull.Move(nodes, dx, dy, settings, preview.width, preview.height, rect).Empty();
}

bool CSession::LivePass(CellMode mode, image::PixelBox& corners) {
  CPassPlan plan = PlanLivePass(nodes, mode, preview.width, preview.height);
  corners = {};
  // With no cell to map, corners stays empty and the pass still counts as done.
  if (plan.cells.empty()) return true;
  // The undo samples are gathered before any cell writes; on failure nothing is mapped.
  if (!KeepUndoOver(KeptAhead(undo.kept.Box(), plan.box, pullReach))) return false;
  unlikeCommitted = unlikeCommitted.Union(plan.box);
  pullWritten = pullWritten.Union(plan.box);
  corners = plan.corners;
  // The plan's box and corners are read above, before the plan is moved into the engine.
  RunLivePass(engine, committed, preview, std::move(plan));
  return true;
}

bool CSession::FinalizePreview(CPassPlan plan, int finalizeFilter,
                               const std::function<bool(double done)>& betweenSlices) {
  const image::PixelBox box = plan.box;
  // An empty plan box gives a 0 by 0 aside record and no copy.
  const int boxWidth = box.Empty() ? 0 : box.right - box.left + 1;
  const int boxHeight = box.Empty() ? 0 : box.bottom - box.top + 1;
  image::CImageRecord aside(preview.colour, boxWidth, boxHeight);
  if (preview.HasAlpha()) aside.AllocateAlpha();
  // The preview's own samples in the plan's box go to the aside record at its origin.
  if (boxWidth > 0 && boxHeight > 0) image::CopyRegion(aside, preview, box.left, box.top, 0, 0, boxWidth, boxHeight);
  if (RunFinalize(engine, finalizeFilter, committed, preview, std::move(plan), betweenSlices)) return true;
  // After a cancel, the saved samples are put back. Only the plan's box changes before the pass is
  // through, so the preview is again as it was.
  if (boxWidth > 0 && boxHeight > 0) image::CopyRegion(preview, aside, 0, 0, box.left, box.top, boxWidth, boxHeight);
  return false;
}

}  // namespace deform
