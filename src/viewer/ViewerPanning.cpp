// Panning with the left button and the read-out of the pixel under the pointer.

#include <string>

#include "viewer/ViewerDlg.h"

namespace viewer {

bool CViewerDlg::PanBy(int dx, int dy) {
  // With no bitmap there is nothing to pan; the view area is brought up to date first because the
  // tests below compare against it.
  if (!ImageShown()) return false;
  UpdateViewArea(0, 0);
  // An axis along which the whole image already lies inside the view is not panned.
  if (screenRect.left >= viewArea.left && screenRect.right <= viewArea.right) dx = 0;
  if (screenRect.top >= viewArea.top && screenRect.bottom <= viewArea.bottom) dy = 0;
  if (dx == 0 && dy == 0) return true;
  if (!Magnified()) {
    // Unmagnified, only the screen rectangle moves, clamped to cover the view or centred where the
    // image is smaller, and nothing is rendered again.
    screenRect.MoveClamped(dx, dy, &viewArea, kCover | kCentreIfMisfit);
    PaintImage(nullptr);
    return true;
  }
  // The old source rectangle lets RenderView shift the bitmap and render only the strips that are
  // uncovered.
  const CViewRect old = sourceRect;
  screenRect.Move(dx, dy);
  // The source part steps by whole image pixels while the screen rectangle keeps its offset
  // to the view within one magnified pixel; at the image's edge the view stops.
  auto stepSource = [&](int sx, int sy) {
    CViewRect trial = sourceRect;
    if (!trial.MoveClamped(sx, sy, &imageBounds, kInside)) return false;
    sourceRect = trial;
    screenRect.Move(sx * zoomLevel, sy * zoomLevel);
    return true;
  };
  if (dx != 0) {
    // At zoom level 4, a screen left edge 1 left of the view dragged 6 right ends 5 inside it. The
    // first step moves the source one pixel left and the screen 4 left, to 1 inside; the second
    // moves it to 3 outside. If the source meets the image's edge, the screen edge is snapped to
    // the view's edge.
    if (screenRect.left > viewArea.left) {
      do {
        if (!stepSource(-1, 0)) break;
      } while (screenRect.left > viewArea.left);
      if (screenRect.left > viewArea.left) screenRect.Move(viewArea.left - screenRect.left, 0);
    } else if (screenRect.right < viewArea.right) {
      do {
        if (!stepSource(1, 0)) break;
      } while (screenRect.right < viewArea.right);
      if (screenRect.right < viewArea.right) screenRect.Move(viewArea.right - screenRect.right, 0);
    }
  }
  if (dy != 0) {
    if (screenRect.top > viewArea.top) {
      do {
        if (!stepSource(0, -1)) break;
      } while (screenRect.top > viewArea.top);
      if (screenRect.top > viewArea.top) screenRect.Move(0, viewArea.top - screenRect.top);
    } else if (screenRect.bottom < viewArea.bottom) {
      do {
        if (!stepSource(0, 1)) break;
      } while (screenRect.bottom < viewArea.bottom);
      if (screenRect.bottom < viewArea.bottom) screenRect.Move(0, viewArea.bottom - screenRect.bottom);
    }
  }
  RenderView(&old);
  PaintImage(nullptr);
  return true;
}

void CViewerDlg::OnLButtonDown(unsigned, int x, int y) {
  lastMouse = {x, y};
  // A drag starts panning only once the raster has a draw context and a bitmap; a press before
  // that only records the point.
  if (displayImage.raster.dc && displayImage.raster.bitmap) panning = true;
}

void CViewerDlg::OnMouseMove(unsigned, int x, int y) {
  int ix = 0, iy = 0;
  const bool inside = ScreenToImage(sourceRect, screenRect, x, y, ix, iy);
  if (panning) {
    PanBy(x - lastMouse.x, y - lastMouse.y);
    lastMouse = {x, y};
    PaintImage(nullptr);
    return;
  }
  const bool inView = x >= viewArea.left && x <= viewArea.right && y >= viewArea.top && y <= viewArea.bottom;
  // The read-out needs the point over the image and inside the view, with all three planes
  // present; the planes are indexed by x first.
  if (inside && inView && displayImage.red.data && displayImage.green.data && displayImage.blue.data) {
    lastPixel = {ix, iy};
    const int r = Nearest(displayImage.red.data[ix][iy]);
    const int g = Nearest(displayImage.green.data[ix][iy]);
    const int b = Nearest(displayImage.blue.data[ix][iy]);
    // The swatch takes the nearest whole values, masked to their low 8 bits.
    statusBar.SetPaneOwnerDraw(kSwatchPane, platform::MakeRgb(r & 0xFF, g & 0xFF, b & 0xFF));
    statusBar.SetPaneText(kColourPane, std::to_string(r) + "," + std::to_string(g) + "," + std::to_string(b));
  } else {
    lastPixel = {-1, -1};
  }
  // Before a load the read-out panes stay empty.
  if (!displayImage.valid) return;
  statusBar.SetPaneText(kPixelXPane, std::to_string(lastPixel.x));
  statusBar.SetPaneText(kPixelYPane, std::to_string(lastPixel.y));
}

void CViewerDlg::OnLButtonUp(unsigned, int, int) {
  if (!panning) return;
  panning = false;
  // Releasing a magnified drag renders the whole view once; an unmagnified pan rendered nothing
  // while it moved.
  if (Magnified()) {
    RenderView(nullptr);
    PaintImage(nullptr);
  }
}

}  // namespace viewer
