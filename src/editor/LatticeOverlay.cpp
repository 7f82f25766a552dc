// The lattice overlay drawn over the blitted image, and the editor's paint handler.

#include <algorithm>
#include <string>

#include "editor/WarpEditorDlg.h"

namespace editor {

using viewer::Nearest;

void CWarpEditorDlg::DrawLine(platform::CDrawContext* dc, int x1, int y1, int x2, int y2) {
  if (!dc) return;
  // A line lies within its ends' box; one wholly outside the clip would draw nothing.
  const platform::Rect clip = dc->ClipRect();
  if (std::max(x1, x2) + 1 < clip.left || std::min(x1, x2) - 1 >= clip.right || std::max(y1, y2) + 1 < clip.top ||
      std::min(y1, y2) - 1 >= clip.bottom) {
    return;
  }
  dc->MoveTo(x1, y1);
  dc->LineTo(x2, y2);
}

bool CWarpEditorDlg::DrawLattice(platform::CDrawContext* dc) {
  if (!Exists() || !dc || !nodes || !displayImage.valid) return false;
  const platform::Pen previous = dc->SelectPen({latticeColour, 1});
  const int pointsX = PointsX(), pointsY = PointsY();
  auto toScreen = [this](const deform::LatticeNode& n, int& sx, int& sy) {
    ImageToScreen(sourceRect, screenRect, Nearest(n.x), Nearest(n.y), sx, sy);
  };
  // Each node is placed as the walk reaches it and draws the cell it is the top-left corner of;
  // the last column and row only get their places.
  nodes.ForEachNode([&](int i, int j, deform::LatticeNode& n) {
    toScreen(n, n.screenX, n.screenY);
    if (i == pointsX || j == pointsY) return;
    int rx, ry, bx, by, cx, cy;
    toScreen(nodes.Node(i + 1, j), rx, ry);
    toScreen(nodes.Node(i, j + 1), bx, by);
    toScreen(nodes.Node(i + 1, j + 1), cx, cy);
    DrawLine(dc, n.screenX, n.screenY, rx, ry);
    DrawLine(dc, rx, ry, cx, cy);
    DrawLine(dc, cx, cy, bx, by);
    DrawLine(dc, bx, by, n.screenX, n.screenY);
    if (cellMode == deform::CellMode::triangle) DrawLine(dc, bx, by, rx, ry);
  });
  dc->SelectPen(previous);
  nodes.ForEachNode([&](int, int, const deform::LatticeNode& n) {
    if (n.moved) dc->FillSolidRect({n.screenX - 1, n.screenY - 1, n.screenX + 2, n.screenY + 2}, handleColour);
  });
  DrawMarks(dc);
  return true;
}

void CWarpEditorDlg::OnPaint() {
  CViewerDlg::OnPaint();
  if (nodes) {
    if (showingOriginal) return;
    const auto dc = GetDC();
    if (!dc) return;
    ClipToVisible(dc.get());
    if (latticeVisible) DrawLattice(dc.get());
    DrawSelectionBand(dc.get());
    // The view may have moved under the pointer since the outline was drawn.
    if (dragging) return;
    int ix = 0, iy = 0;
    if (!ScreenToImage(sourceRect, screenRect, brushAt.x, brushAt.y, ix, iy)) brushOver = false;
    DrawBrushOutline(dc.get());
    brushDrawn = BrushOutlineBox();
    return;
  }
  DrawCentredMessage((std::string(kWelcomeNotice) + "\n" + kOpenPhotoHint).c_str(), nullptr);
}

}  // namespace editor
