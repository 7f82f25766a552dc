// Pins, the mirror axis and the selection as the mouse and the keys reach them, and their marks
// over the lattice.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "editor/WarpEditorDlg.h"

namespace editor {

using viewer::Nearest;

int CWarpEditorDlg::MarkScale() const { return std::max(1, int(std::lround(ClientScale()))); }

bool CWarpEditorDlg::NodeAt(int x, int y, int& i, int& j) const {
  if (!nodes) return false;
  // Measured on the screen, where the node is drawn.
  const auto squaredDistance = [&](const deform::LatticeNode& n) {
    int sx = 0, sy = 0;
    ImageToScreen(sourceRect, screenRect, Nearest(n.x), Nearest(n.y), sx, sy);
    return double(sx - x) * (sx - x) + double(sy - y) * (sy - y);
  };
  return deform::NodeNear(nodes, kPickReach * ClientScale(), squaredDistance, i, j);
}

void CWarpEditorDlg::TogglePinAt(int x, int y) {
  int i = 0, j = 0;
  if (!NodeAt(x, y, i, j)) return;
  EndDragStep();
  deform::TogglePin(nodes, i, j);
  if (!history.Empty()) RecordStep(deform::StepKind::pin);
  Invalidate(false);
}

void CWarpEditorDlg::SetMirrorAxisAt(int x, int y) {
  if (!nodes) return;
  // The column whose line passes nearest the pointer, at the pointer's height.
  const double reach = kPickReach * ClientScale();
  int column = 0;
  double best = reach;
  for (int i = 1; i <= PointsX(); ++i) {
    int nearestX = 0, nearestDy = -1;
    for (int j = 1; j <= PointsY(); ++j) {
      const deform::LatticeNode& n = nodes.Node(i, j);
      int sx = 0, sy = 0;
      ImageToScreen(sourceRect, screenRect, Nearest(n.x), Nearest(n.y), sx, sy);
      if (nearestDy < 0 || std::abs(sy - y) < nearestDy) {
        nearestDy = std::abs(sy - y);
        nearestX = sx;
      }
    }
    const double dx = std::abs(nearestX - x);
    if (dx <= best) {
      best = dx;
      column = i;
    }
  }
  if (column == 0) return;
  // Only along the lattice's height, give or take the reach.
  int unused = 0, topY = 0, bottomY = 0;
  ImageToScreen(sourceRect, screenRect, 0, Nearest(nodes.Node(column, 1).y), unused, topY);
  ImageToScreen(sourceRect, screenRect, 0, Nearest(nodes.Node(column, PointsY()).y), unused, bottomY);
  if (y < std::min(topY, bottomY) - reach || y > std::max(topY, bottomY) + reach) return;
  EndDragStep();
  const double before = nodes.MirrorAxis(latticeRect);
  const bool wasSet = nodes.MirrorAxisSet();
  nodes.SetMirrorColumn(column);
  if (wasSet && before == nodes.MirrorAxis(latticeRect)) return;
  if (!history.Empty()) RecordStep(deform::StepKind::mirrorAxis);
  // The axis is drawn only while mirroring is on; the status bar says where it went either way,
  // until the next step.
  statusBar.SetPaneText(viewer::kPathPane, std::string(kMirrorAxisNotice) + std::to_string(column));
  historyNoticeShown = true;
  Invalidate(false);
}

void CWarpEditorDlg::EndSelectionBand(int x, int y) {
  selecting = false;
  bandTo = {x, y};
  const int least = kLeastBand * MarkScale();
  if (std::abs(x - bandFrom.x) < least && std::abs(y - bandFrom.y) < least) {
    int i = 0, j = 0;
    if (NodeAt(bandFrom.x, bandFrom.y, i, j)) deform::ToggleSelected(nodes, i, j);
  } else {
    deform::LatticeRect area;
    ScreenToImage(sourceRect, screenRect, bandFrom.x, bandFrom.y, area.left, area.top);
    ScreenToImage(sourceRect, screenRect, x, y, area.right, area.bottom);
    deform::SelectInside(nodes, area, true);
  }
  Invalidate(false);
}

bool CWarpEditorDlg::ClearNodeSelection() {
  if (selecting) {
    selecting = false;
    Invalidate(false);
    return true;
  }
  if (!nodes) return false;
  // While the selection is being dragged it stays; Escape then does nothing at all.
  if (dragging && deform::AnySelected(nodes)) return true;
  if (deform::ClearSelection(nodes).Empty()) return false;
  Invalidate(false);
  return true;
}

void CWarpEditorDlg::MoveSelection(int dx, int dy) {
  if (!nodes || !displayImage.valid || ImagesInUse() || dragging) return;
  EndDragStep();
  if (!session.BeginSelectionDrag(0.0, 0.0, DragReach())) return;
  state.UndoTaken();
  state.OverlayForgotten();
  dragKind = deform::StepKind::selectionMove;
  if (!session.MoveSelectionDrag(deform::SelectionDragKind::move, dx, dy, borderMovable, latticeRect)) {
    // Nothing moved (every selected node pinned or held at the edge): no step, nothing drawn.
    Invalidate(false);
    return;
  }
  modified = true;
  WarpPass(cellMode, false);
  dragDeformed = true;
  state.PictureDeformed();
  allowed = {true, true, true};
  UpdateCommandStyles();
  EndDragStep();
  Invalidate(false);
}

void CWarpEditorDlg::DrawMarks(platform::CDrawContext* dc) {
  const int s = MarkScale();
  // The mirror axis: a dashed line of dark and light pieces down the lattice's height.
  if (mirrorDrags) {
    int top = 0, bottom = 0, x = 0, unused = 0;
    const double axis = nodes.MirrorAxis(latticeRect);
    ImageToScreen(sourceRect, screenRect, Nearest(axis), std::min(latticeRect.top, latticeRect.bottom), x, top);
    ImageToScreen(sourceRect, screenRect, Nearest(axis), std::max(latticeRect.top, latticeRect.bottom), unused, bottom);
    const int dash = 4 * s;
    for (int y = top, k = 0; y <= bottom; y += dash, ++k) {
      dc->FillSolidRect({x - s / 2, y, x - s / 2 + s, std::min(y + dash, bottom + 1)}, k % 2 ? kMarkLight : kMarkDark);
    }
  }
  auto square = [dc](int x, int y, int half, platform::ColorRef colour) {
    dc->FillSolidRect({x - half, y - half, x + half + 1, y + half + 1}, colour);
  };
  // A pinned node: a dark square with a light ring and a dark centre; a selected one: a blue
  // square in a light ring; both: the pin's square with the blue centre.
  nodes.ForEachNode([&](int, int, const deform::LatticeNode& n) {
    if (!n.pinned && !n.selected) return;
    if (n.pinned) square(n.screenX, n.screenY, 4 * s, kMarkDark);
    square(n.screenX, n.screenY, 3 * s, kMarkLight);
    if (n.selected) {
      square(n.screenX, n.screenY, 2 * s, kSelectedColour);
    } else {
      square(n.screenX, n.screenY, s, kMarkDark);
    }
  });
}

void CWarpEditorDlg::DrawSelectionBand(platform::CDrawContext* dc) {
  if (!selecting || !dc) return;
  const int s = MarkScale();
  const int left = std::min(bandFrom.x, bandTo.x), right = std::max(bandFrom.x, bandTo.x);
  const int top = std::min(bandFrom.y, bandTo.y), bottom = std::max(bandFrom.y, bandTo.y);
  const int dash = 4 * s;
  // Dashes of dark and light along each edge, s device pixels thick.
  for (int x = left, k = 0; x <= right; x += dash, ++k) {
    const platform::ColorRef colour = k % 2 ? kMarkLight : kMarkDark;
    const int end = std::min(x + dash, right + 1);
    dc->FillSolidRect({x, top, end, top + s}, colour);
    dc->FillSolidRect({x, bottom - s + 1, end, bottom + 1}, colour);
  }
  for (int y = top, k = 0; y <= bottom; y += dash, ++k) {
    const platform::ColorRef colour = k % 2 ? kMarkLight : kMarkDark;
    const int end = std::min(y + dash, bottom + 1);
    dc->FillSolidRect({left, y, left + s, end}, colour);
    dc->FillSolidRect({right - s + 1, y, right + 1, end}, colour);
  }
}

}  // namespace editor
