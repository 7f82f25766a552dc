// The warp pass: maps the lattice cells that have a moved corner from sourceImage into the
// display, live during a drag or at full quality when finalizing.

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "editor/LatticeCells.h"
#include "editor/WarpEditorDlg.h"
#include "platform/Services.h"

namespace editor {

using viewer::Nearest;
using viewer::Truncate;

bool CWarpEditorDlg::WarpPass(CellMode mode, bool finalize) {
  state.PassBegins();
  if (!nodes || !undoImage.valid) return false;
  if (finalize) return FinalizePass(mode);

  DirtyBox box;
  std::vector<warp::CCellMapping> cells = CellsToMap(nodes, mode, box);
  // The cells write inside their corners' box widened by one.
  const image::PixelBox written{box.minX - 1, box.minY - 1, box.maxX + 1, box.maxY + 1};
  if (!KeepUndoOver(written)) return false;
  unlikeSource = unlikeSource.Union(written.Clipped(displayImage.width, displayImage.height));
  dragWritten = dragWritten.Union(written.Clipped(displayImage.width, displayImage.height));
  // The live pass runs whole: no message reaches the window before it has ended.
  engine.MapCells(sourceImage, displayImage, std::move(cells), warp::kLiveSampling);
  box.minX = std::max(box.minX, sourceRect.left);
  box.minY = std::max(box.minY, sourceRect.top);
  box.maxX = std::min(box.maxX, sourceRect.right);
  box.maxY = std::min(box.maxY, sourceRect.bottom);

  // The bitmap rectangle of the box: the bitmap holds sourceRect at the zoom, its pixel (0, 0)
  // showing the image pixel at sourceRect's top left.
  const double zoom = zoomFactor;
  const int left = sourceRect.left, top = sourceRect.top;
  int bitmapLeft, bitmapTop, bitmapRight, bitmapBottom;
  if (zoom >= 0.99) {
    bitmapLeft = Nearest((box.minX - left) * zoom);
    bitmapTop = Nearest((box.minY - top) * zoom);
    bitmapRight = Nearest((box.maxX - left + 1) * zoom) - 1;
    bitmapBottom = Nearest((box.maxY - top + 1) * zoom) - 1;
  } else {
    const double offsetX = zoom * (0.5 - left) - 0.5, offsetY = zoom * (0.5 - top) - 0.5;
    bitmapLeft = Nearest(box.minX * zoom + offsetX);
    bitmapRight = Nearest(box.maxX * zoom + offsetX);
    bitmapTop = Nearest(box.minY * zoom + offsetY);
    bitmapBottom = Nearest(box.maxY * zoom + offsetY);
  }
  // The renderer writes the bitmap's part of that rectangle; a pixel of margin costs little.
  liveDirty = {};
  if (bitmapRight >= bitmapLeft && bitmapBottom >= bitmapTop) {
    liveDirty = {screenRect.left + bitmapLeft - 1, screenRect.top + bitmapTop - 1, screenRect.left + bitmapRight + 2,
                 screenRect.top + bitmapBottom + 2};
  }
  const auto dc = GetDC();
  RenderRegion(dc.get(), Truncate(screenRect.width), Truncate(screenRect.height), box.minX, box.minY, box.maxX,
               box.maxY, bitmapLeft, bitmapTop, bitmapRight, bitmapBottom);
  return true;
}

bool CWarpEditorDlg::FinalizePass(CellMode mode) {
  const auto dc = GetDC();
  ClipToVisible(dc.get());

  // A cancelled pass puts the lattice back as it found it, flags and screen positions included.
  std::vector<LatticeNode> before;
  before.reserve(size_t(PointsX()) * size_t(PointsY()));
  nodes.ForEachNode([&before](int, int, const LatticeNode& node) { before.push_back(node); });
  MarkFinalizeMoved(nodes);
  DrawLattice(dc.get());

  DirtyBox box;
  std::vector<warp::CCellMapping> cells = CellsToMap(nodes, mode, box);
  // The finalized picture is the source with the cells mapped, and the pass writes no pixel
  // outside its cells' corners widened by one. It runs in the display, on that rectangle holding
  // the source; the display's own pixels there wait beside it, so that a cancelled pass leaves
  // the display as it was, and a full-size picture beside the display is never needed.
  const int left = std::max(box.minX - 1, 0), top = std::max(box.minY - 1, 0);
  const int right = std::min(box.maxX + 1, displayImage.width - 1);
  const int bottom = std::min(box.maxY + 1, displayImage.height - 1);
  const int boxWidth = std::max(right - left + 1, 0), boxHeight = std::max(bottom - top + 1, 0);
  // The pass changes the shown picture inside that rectangle and, where it is unlike the
  // source, outside it.
  KeepUndoOver(unlikeSource.Union({left, top, right, bottom}));
  // The history keeps what the pass writes over.
  finalizeWritten = unlikeSource.Union({left, top, right, bottom}).Clipped(displayImage.width, displayImage.height);
  finalizeKept = finalizeBefore.Keep(displayImage, finalizeWritten);
  image::CImageRecord aside(displayImage.colour, boxWidth, boxHeight);
  if (displayImage.HasAlpha()) aside.AllocateAlpha();
  if (boxWidth > 0 && boxHeight > 0) {
    image::CopyRegion(aside, displayImage, left, top, 0, 0, boxWidth, boxHeight);
    image::CopyRegion(displayImage, sourceImage, left, top, left, top, boxWidth, boxHeight);
  }
  state.FinalizeStarted();
  busy = true;
  ShowProgress(true);
  // Between slices of the pass: one waiting message (paints, the cancel button, Escape), then
  // the progress; the engine counts as busy meanwhile, so the commands that would release or
  // replace what the pass reads are refused.
  const bool cancelled =
      !engine.MapCells(sourceImage, displayImage, std::move(cells), FinalizeSampling(settings.finalizeFilter),
                       [this](double done) {
                         platform::Services().PumpOneMessage();
                         progressCtrl.SetPos(int(done * 10));
                         return busy;
                       });
  ShowProgress(false);
  busy = false;

  if (cancelled) {
    if (boxWidth > 0 && boxHeight > 0) image::CopyRegion(displayImage, aside, 0, 0, left, top, boxWidth, boxHeight);
    size_t k = 0;
    nodes.ForEachNode([&](int, int, LatticeNode& node) { node = before[k++]; });
    state.FinalizeEnded(true);
    return false;
  }
  state.FinalizeEnded(false);
  // Outside the rectangle the finalized picture is the source: the bands above, below, left and
  // right of it are copied from there (CopyRegion clips the empty ones away).
  if (boxWidth > 0 && boxHeight > 0) {
    const int width = displayImage.width, height = displayImage.height;
    image::CopyRegion(displayImage, sourceImage, 0, 0, 0, 0, width, top);
    image::CopyRegion(displayImage, sourceImage, 0, bottom + 1, 0, bottom + 1, width, height - bottom - 1);
    image::CopyRegion(displayImage, sourceImage, 0, top, 0, top, left, boxHeight);
    image::CopyRegion(displayImage, sourceImage, right + 1, top, right + 1, top, width - right - 1, boxHeight);
  } else {
    image::CopyRecord(displayImage, sourceImage);
  }
  RenderView(nullptr);
  return true;
}

}  // namespace editor
