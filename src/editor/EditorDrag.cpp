// Dragging the lattice with the right button, the overlay while panning, and moving and
// resizing the lattice rectangle with the arrow keys.

#include <algorithm>
#include <cmath>

#include "editor/WarpEditorDlg.h"
#include "viewer/Resources.h"

namespace editor {

using viewer::Nearest;

void CWarpEditorDlg::OnRButtonDown(unsigned, int x, int y) {
  // A press during a finalize would replace the undo picture and the bases under the pass.
  if (ImagesInUse()) return;
  int ix = 0, iy = 0;
  if (!nodes || !ScreenToImage(sourceRect, screenRect, x, y, ix, iy)) return;
  pressPoint = {x, y};
  dragging = true;
  // With nodes selected the drag moves them, without falloff, instead of brushing.
  selectionDragging = deform::AnySelected(nodes);
  BeginDrag();
}

deform::CPullSettings CWarpEditorDlg::PullSettings() const {
  return {.localness = settings.localness,
          .localness2 = settings.localness2,
          .speed = settings.speed,
          .borderMovable = borderMovable,
          .followPointer = settings.followPointer,
          .mode = brushMode,
          .mirror = mirrorDrags,
          .mirrorAxis = nodes.MirrorAxis(latticeRect)};
}

image::PixelBox CWarpEditorDlg::DragReach() const {
  // The drag writes only inside the box of the nodes' positions, which stay in the lattice
  // rectangle unless the border moves; the undo picture needs its own samples only there.
  if (borderMovable) return {0, 0, displayImage.width - 1, displayImage.height - 1};
  return {std::min(latticeRect.left, latticeRect.right) - 1, std::min(latticeRect.top, latticeRect.bottom) - 1,
          std::max(latticeRect.left, latticeRect.right) + 1, std::max(latticeRect.top, latticeRect.bottom) + 1};
}

bool CWarpEditorDlg::BeginDrag() {
  if (!nodes) return false;
  EndDragStep();
  // Measured in image pixels, the distances are those of the picture at any zoom; at zoom 1
  // they equal the client-pixel ones.
  const bool inImage = PullInImagePixels();
  platform::Point press = pressPoint, pressInImage;
  ScreenToImage(sourceRect, screenRect, pressPoint.x, pressPoint.y, pressInImage.x, pressInImage.y);
  if (inImage) press = pressInImage;
  deform::CPull::ToPullPixels toScreen;
  if (!inImage) {
    toScreen = [this](int& x, int& y) {
      const int ix = x, iy = y;
      ImageToScreen(sourceRect, screenRect, ix, iy, x, y);
    };
  }
  DrawCentredMessage(kBackupNotice, nullptr);
  if (selectionDragging) {
    session.BeginSelectionDrag(pressInImage.x, pressInImage.y, DragReach());
    dragKind = deform::StepKind::selectionMove;
  } else {
    session.BeginPull(cellMode, press.x, press.y, PullSettings(), toScreen, DragReach(),
                      deform::ImagePoint{double(pressInImage.x), double(pressInImage.y)});
    dragKind = deform::StepKind::drag;
  }
  state.UndoTaken();
  state.OverlayForgotten();
  return true;
}

void CWarpEditorDlg::OnMouseMove(unsigned flags, int x, int y) {
  CViewerDlg::OnMouseMove(flags, x, y);
  if (selecting) {
    // The rectangle follows the pointer; the paint handler draws it over picture and lattice.
    bandTo = {x, y};
    Invalidate(false);
    return;
  }
  const auto dc = GetDC();
  if (!dc) return;
  ClipToVisible(dc.get());
  if (latticeVisible && displayImage.valid && displayImage.raster.bitmap && panning && nodes) {
    DrawLattice(dc.get());
    return;
  }
  int ix = 0, iy = 0;
  if (!ScreenToImage(sourceRect, screenRect, x, y, ix, iy)) {
    dragging = false;
    MoveBrushOutline(false, x, y);
    return;
  }
  if (!dragging && !panning) MoveBrushOutline(true, x, y);
  if (!dragging || ImagesInUse() || !nodes) return;

  double dx = x - pressPoint.x, dy = y - pressPoint.y;
  if (selectionDragging) {
    // The selection moves in image pixels: it stays under the pointer at any zoom.
    const deform::SelectionDragKind kind = rotateHeld  ? deform::SelectionDragKind::rotate
                                           : scaleHeld ? deform::SelectionDragKind::scale
                                                       : deform::SelectionDragKind::move;
    if (session.MoveSelectionDrag(kind, dx / zoomFactor, dy / zoomFactor, borderMovable, latticeRect)) modified = true;
  } else {
    if (PullInImagePixels()) {
      dx /= zoomFactor;
      dy /= zoomFactor;
    }
    if (session.MovePull(dx, dy, PullSettings(), latticeRect)) modified = true;
  }
  if (!modified) return;
  WarpPass(cellMode, false);
  dragDeformed = true;
  state.PictureDeformed();
  allowed.undo = true;
  UpdateCommandStyles();
  PaintDragStep(dc.get());
}

void CWarpEditorDlg::PaintDragStep(platform::CDrawContext* dc) {
  const int pointsX = PointsX(), pointsY = PointsY();
  std::vector<OverlayMark> now(size_t(pointsX) * size_t(pointsY));
  nodes.ForEachNode([&](int i, int j, const deform::LatticeNode& n) {
    OverlayMark& mark = now[size_t(i - 1) * size_t(pointsY) + size_t(j - 1)];
    ImageToScreen(sourceRect, screenRect, Nearest(n.x), Nearest(n.y), mark.x, mark.y);
    mark.handle = n.moved;
  });
  const bool partial = state.OverlayOnScreen() && dragOverlay.size() == now.size() &&
                       DrawingContextsReleased() == dragOverlayDrawn;
  bool draw = true;
  if (partial) {
    // Outside the re-rendered image the bitmap is as it was; a lattice line or handle changes
    // only with a node at its end, and stays within its ends' box (a handle within two pixels).
    platform::Rect region = liveDirty;
    // The marks of pinned and selected nodes reach further than a handle.
    const int reach = std::max(2, 4 * MarkScale() + 1);
    auto extend = [&region, reach](const OverlayMark& m) {
      const platform::Rect r{m.x - reach, m.y - reach, m.x + reach + 1, m.y + reach + 1};
      if (region.IsEmpty()) {
        region = r;
        return;
      }
      region = {std::min(region.left, r.left), std::min(region.top, r.top), std::max(region.right, r.right),
                std::max(region.bottom, r.bottom)};
    };
    nodes.ForEachNode([&](int i, int j, const deform::LatticeNode&) {
      const size_t k = size_t(i - 1) * size_t(pointsY) + size_t(j - 1);
      if (now[k] == dragOverlay[k]) return;
      for (int a = std::max(i - 1, 1); a <= std::min(i + 1, pointsX); ++a) {
        for (int b = std::max(j - 1, 1); b <= std::min(j + 1, pointsY); ++b) {
          const size_t m = size_t(a - 1) * size_t(pointsY) + size_t(b - 1);
          extend(now[m]);
          extend(dragOverlay[m]);
        }
      }
    });
    draw = !region.IsEmpty();
    if (draw) dc->IntersectClipRect(region);
  }
  if (draw) {
    PaintImage(dc);
    if (latticeVisible) DrawLattice(dc);
  }
  dragOverlay = std::move(now);
  state.OverlayDrawn();
  dragOverlayDrawn = DrawingContextsReleased() + (dc->Touched().IsEmpty() ? 0 : 1);
}

void CWarpEditorDlg::OnRButtonUp(unsigned, int x, int y) {
  if (nodes && displayImage.valid && displayImage.raster.bitmap && dragging && modified && !ImagesInUse()) {
    allowed = {true, true, true};
    UpdateCommandStyles();
  }
  dragging = false;
  selectionDragging = false;
  // The picture is completed and the step recorded in slices, the window live meanwhile.
  EndDragStep(true);
  Invalidate(false);
  // The outline waited at the press point during the drag; it belongs under the pointer.
  MoveBrushOutline(true, x, y);
}

void CWarpEditorDlg::OnLButtonDown(unsigned flags, int x, int y) {
  const bool ctrl = (flags & platform::MK_CONTROL) != 0, shift = (flags & platform::MK_SHIFT) != 0;
  // The plain press pans, as before; with Ctrl or Shift it works on the lattice's nodes.
  if ((!ctrl && !shift) || !nodes || !ImageShown() || !displayImage.valid) {
    CViewerDlg::OnLButtonDown(flags, x, y);
    return;
  }
  if (ImagesInUse() || dragging) return;
  if (ctrl && shift) {
    SetMirrorAxisAt(x, y);
  } else if (ctrl) {
    TogglePinAt(x, y);
  } else {
    selecting = true;
    bandFrom = bandTo = {x, y};
  }
}

void CWarpEditorDlg::OnLButtonUp(unsigned flags, int x, int y) {
  if (selecting) EndSelectionBand(x, y);
  const bool panned = panning;
  CViewerDlg::OnLButtonUp(flags, x, y);
  if (latticeVisible) {
    const auto dc = GetDC();
    if (!dc) return;
    ClipToVisible(dc.get());
    DrawLattice(dc.get());
  }
  // The outline stayed where the pan began, while the picture moved under it.
  if (panned) MoveBrushOutline(true, x, y);
}

bool CWarpEditorDlg::PreTranslateMessage(const platform::Message& message) {
  // The original shows while the key is held; its repeats change nothing.
  if (message.wParam == platform::VK_OEM_5 && message.message == platform::WM_KEYDOWN) {
    ShowOriginal(true);
    return true;
  }
  if (message.wParam == platform::VK_OEM_5 && message.message == platform::WM_KEYUP) {
    ShowOriginal(false);
    return true;
  }
  if (showingOriginal && message.message == platform::WM_KEYDOWN) ShowOriginal(false);
  if (message.message == platform::WM_KEYUP) {
    if (message.wParam == platform::VK_SHIFT) shiftDown = false;
    if (message.wParam == 'R') rotateHeld = false;
    if (message.wParam == 'S') scaleHeld = false;
    arrowStep = 1.0;
  }
  if (message.message != platform::WM_KEYDOWN) return CViewerDlg::PreTranslateMessage(message);
  const unsigned key = unsigned(message.wParam);
  if (key == platform::VK_SHIFT) shiftDown = true;
  if (key == 'R') rotateHeld = true;
  if (key == 'S') scaleHeld = true;
  // Escape drops the selection (or the rectangle being drawn) first; without either it closes
  // the window as before.
  if (key == platform::VK_ESCAPE && ClearNodeSelection()) return true;
  if (key == platform::VK_OEM_4 || key == platform::VK_OEM_6) {
    StepLocalness(key == platform::VK_OEM_4);
    return true;
  }
  if (key != platform::VK_LEFT && key != platform::VK_RIGHT && key != platform::VK_UP && key != platform::VK_DOWN) {
    return CViewerDlg::PreTranslateMessage(message);
  }
  // With a selection the arrows move the selected nodes instead of the lattice.
  if (nodes && deform::AnySelected(nodes)) {
    const int step = shiftDown ? kSelectionShiftStep : kSelectionStep;
    MoveSelection(key == platform::VK_LEFT ? -step : key == platform::VK_RIGHT ? step : 0,
                  key == platform::VK_UP ? -step : key == platform::VK_DOWN ? step : 0);
    return true;
  }
  const int s = Nearest(arrowStep);
  int dx = 0, dy = 0, dw = 0, dh = 0;
  switch (key) {
    case platform::VK_LEFT: (shiftDown ? dw : dx) = -s; break;
    case platform::VK_RIGHT: (shiftDown ? dw : dx) = s; break;
    case platform::VK_UP: (shiftDown ? dh : dy) = -s; break;
    default: (shiftDown ? dh : dy) = s; break;
  }
  MoveLattice(dx, dy, dw, dh);
  arrowStep += 0.2;
  return true;
}

bool CWarpEditorDlg::MoveLattice(int dx, int dy, int dw, int dh) {
  if (!nodes || !displayImage.valid || ImagesInUse()) return false;
  EndDragStep();
  image::CKeptRegion before;
  bool kept = true;
  const bool reset = modified;
  if (modified) {
    kept = before.Keep(displayImage, unlikeSource);
    DrawCentredMessage(kBackupNotice, nullptr);
    KeepUndoOver(unlikeSource);
    image::CopyRecord(displayImage, sourceImage);
    unlikeSource = {};
    state.PictureReset();
    RenderView(nullptr);
    modified = false;
  }
  const deform::LatticeRect moved{latticeRect.left + dx, latticeRect.top + dy, latticeRect.right + dx + dw,
                          latticeRect.bottom + dy + dh};
  const bool inside = moved.left >= 0 && moved.top >= 0 && moved.right >= 0 && moved.bottom >= 0 &&
                      moved.left < displayImage.width && moved.right < displayImage.width &&
                      moved.top < displayImage.height && moved.bottom < displayImage.height;
  if (inside) {
    latticeRect = moved;
    LayLattice();
    Invalidate(false);
  }
  // Arrow presses one after the other are one step, as long as only the lattice moves.
  if (!reset && inside && !history.Empty() && !history.CanRedo() && history.At(history.Position()).kind == deform::StepKind::move) {
    history.ReplaceCurrentState(TakeSnapshot());
  } else if (reset || inside) {
    RecordStep(deform::StepKind::move, std::move(before), {}, kept);
  }
  return true;
}

}  // namespace editor
