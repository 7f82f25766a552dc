// The zoomed view of the viewer dialog: rectangles, zoom steps, layout, mapping and painting,
// and rendering the planes into the screen bitmap.

#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/Services.h"
#include "viewer/Renderer.h"
#include "viewer/ViewerDlg.h"
#include "viewer/ZoomLevels.h"

namespace viewer {

bool CViewerDlg::ImageShown() const { return displayImage.raster.bitmap != nullptr; }

// Recomputes viewArea as the client area between the toolbar's bottom and the status bar's top,
// with inclusive right and bottom edges. A positive cx and cy replace the client size, as a resize
// passes them; zero keeps GetClientRect's. Returns false and leaves viewArea untouched while the
// window does not exist.
bool CViewerDlg::UpdateViewArea(int cx, int cy) {
  if (!Exists()) return false;
  platform::Rect client = GetClientRect();
  if (cx > 0 && cy > 0) {
    client.right = client.left + cx;
    client.bottom = client.top + cy;
  }
  const platform::Rect tool = toolBar.GetWindowRect();
  const int statusTop = statusBar.Exists() ? statusBar.GetWindowRect().top : client.bottom;
  viewArea.left = client.left;
  viewArea.top = toolBar.Exists() ? tool.bottom : client.top;
  viewArea.right = client.right - 1;
  viewArea.bottom = statusTop - 1;
  viewArea.UpdateCentre();
  viewArea.UpdateSize();
  return true;
}

// Image pixels shown along one axis. Magnified, the count is the view length plus one level,
// divided by the level and rounded up, so that a pixel cut at an edge is still drawn, and capped
// at the image's length: a 100-pixel view at level 3 of a 500-pixel image takes (103 + 2) / 3 =
// 35. Otherwise the whole axis is taken.
int CViewerDlg::VisibleSourceCount(int viewPixels, int imagePixels) const {
  if (!Magnified()) return imagePixels;
  const int needed = viewPixels + zoomLevel;
  if (needed <= 0) return 0;
  return std::min((needed + zoomLevel - 1) / zoomLevel, imagePixels);
}

int CViewerDlg::ScaledLength(int n) const { return Nearest(n * zoomFactor); }

// Places the progress control and cancel button over their panes. For a valid image it then sizes
// sourceRect to the visible pixels and screenRect to their scaled size, and centres them on the
// image and the view. A magnified view is rendered again, since its bitmap takes screenRect's
// size.
void CViewerDlg::Layout(int cx, int cy) {
  RepositionBars();
  if (statusBar.Exists()) {
    progressCtrl.MoveWindow(statusBar.GetItemRect(kProgressPane));
    cancelButton.MoveWindow(statusBar.GetItemRect(kCancelPane));
  }
  if (displayImage.valid && displayImage.raster.valid) {
    UpdateViewArea(cx, cy);
    const int sh = VisibleSourceCount(Truncate(viewArea.height), displayImage.height);
    const int sw = VisibleSourceCount(Truncate(viewArea.width), displayImage.width);
    sourceRect.SetAtOrigin(sw, sh);
    screenRect.SetAtOrigin(ScaledLength(sw), ScaledLength(sh));
    sourceRect.CentreOn(imageBounds, true, true);
    screenRect.CentreOn(viewArea, true, true);
    if (Magnified()) RenderView(nullptr);
  }
  Invalidate(true);
}

// Splits zoomValue into a whole zoomLevel and the drawn zoomFactor. From 1 up, the level is
// Nearest of the value and the factor equals it. Below 1, the level is Nearest of the reciprocal
// and the factor is the level's inverse: 0.25 gives level 4, factor 0.25 and the text zm:1/4. The
// 0.9999 threshold keeps a value a hair under 1 from counting as a reduction.
void CViewerDlg::UpdateZoomText() {
  if (zoomValue > 0.9999) {
    zoomLevel = Nearest(zoomValue);
    zoomFactor = zoomLevel;
  } else {
    zoomLevel = Nearest(1 / zoomValue);
    zoomFactor = 1.0 / zoomLevel;
  }
  // Without a picture there is no zoom to tell.
  if (!displayImage.valid) return;
  std::string text = "zm:";
  if (zoomValue < 0.9999) text += "1/";
  text += std::to_string(zoomLevel);
  statusBar.SetPaneText(kZoomPane, text);
}

// Back to zoom 1 with no pan. imageBounds becomes the whole image with inclusive edges and its
// centre halfway: a 640 by 480 image spans 0..639 and 0..479, centred on (319.5, 239.5). Both
// rectangles copy it before Layout fits them to the view.
bool CViewerDlg::ResetView() {
  zoomValue = 1.0;
  panning = false;
  UpdateZoomText();
  UpdateViewArea(0, 0);
  const int w = displayImage.width, h = displayImage.height;
  imageBounds.left = imageBounds.top = 0;
  imageBounds.width = w;
  imageBounds.height = h;
  imageBounds.right = Truncate(w - 1);
  imageBounds.bottom = Truncate(h - 1);
  imageBounds.cx = imageBounds.right * 0.5;
  imageBounds.cy = imageBounds.bottom * 0.5;
  sourceRect.CopyBounds(imageBounds);
  screenRect.CopyBounds(imageBounds);
  Layout(0, 0);
  return true;
}

bool CViewerDlg::ZoomIn() { return ZoomStep(true); }
bool CViewerDlg::ZoomOut() { return ZoomStep(false); }

// Steps the zoom so that the image pixel under (x, y) stays under it. The pixel is read before the
// step, because the step's new rectangles change the mapping.
bool CViewerDlg::ZoomAt(bool in, int x, int y) {
  if (!ImageShown() || !Exists()) return false;
  UpdateViewArea(0, 0);
  if (x < viewArea.left || x > viewArea.right || y < viewArea.top || y > viewArea.bottom) return ZoomStep(in);
  int ix = 0, iy = 0;
  MapScreenToImage(sourceRect, screenRect, x, y, ix, iy);
  if (!ZoomStep(in)) return false;
  // The step keeps the view's centre; a pan then brings the pixel back under the point, as far
  // as the image's edges let it.
  int sx = 0, sy = 0;
  ImageToScreen(sourceRect, screenRect, ix, iy, sx, sy);
  PanBy(x - sx, y - sy);
  return true;
}

bool CViewerDlg::WholeImageVisible() const {
  return screenRect.left >= viewArea.left && screenRect.right <= viewArea.right && screenRect.top >= viewArea.top &&
         screenRect.bottom <= viewArea.bottom;
}

// The fitting value is measured on the current view before ResetView, which puts the zoom back to
// 1. The value is applied only afterwards, and UpdateZoomText derives from it the level and factor
// that the second Layout uses.
bool CViewerDlg::FitToWindow() {
  if (!ImageShown() || !Exists() || !displayImage.valid) return false;
  UpdateViewArea(0, 0);
  const double value = FitZoomValue(displayImage.width, displayImage.height, Truncate(viewArea.width),
                                    Truncate(viewArea.height), zoomStep);
  ResetView();
  zoomValue = value;
  UpdateZoomText();
  // Layout renders a magnified view itself; at a factor of 1 or less the bitmap is drawn here.
  Layout(0, 0);
  if (!Magnified()) RedrawView();
  Invalidate(true);
  return true;
}

// Moves zoomValue one level and rebuilds both rectangles about the image pixel at the view's
// centre. The source rectangle takes the new visible pixel count around that pixel and is kept
// within the image; the screen rectangle takes the scaled size about the view's centre.
bool CViewerDlg::ZoomStep(bool in) {
  if (!ImageShown() || !Exists()) return false;
  UpdateViewArea(0, 0);
  sourceRect.UpdateCentre();
  sourceRect.UpdateSize();
  screenRect.UpdateCentre();
  screenRect.UpdateSize();
  zoomValue = NextZoomValue(zoomValue, zoomStep, in);
  UpdateZoomText();

  int ix = 0, iy = 0;
  // Mapped with the old zoom's rectangles, before they are resized below.
  ScreenToImage(sourceRect, screenRect, Truncate(viewArea.cx), Truncate(viewArea.cy), ix, iy);
  sourceRect.width = VisibleSourceCount(Truncate(viewArea.width), displayImage.width);
  sourceRect.height = VisibleSourceCount(Truncate(viewArea.height), displayImage.height);
  sourceRect.cx = ix;
  sourceRect.cy = iy;
  PlaceAxis(sourceRect.cx, sourceRect.width, sourceRect.left, sourceRect.right);
  PlaceAxis(sourceRect.cy, sourceRect.height, sourceRect.top, sourceRect.bottom);
  sourceRect.UpdateCentre();
  sourceRect.MoveClamped(0, 0, &imageBounds, kInside | kCentreIfMisfit | kTakeSize);

  screenRect.ResizeAbout(ScaledLength(Truncate(sourceRect.width)), ScaledLength(Truncate(sourceRect.height)),
                         viewArea.cx, viewArea.cy, &viewArea, kCover | kCentreIfMisfit);
  if (!in && zoomLevel == 1) {
    screenRect.MoveClamped(Truncate(screenRect.width * 0.5 - ix), Truncate(screenRect.height * 0.5 - iy), &viewArea,
                           kCover | kCentreIfMisfit);
  }
  if (Magnified()) screenRect.CentreOn(viewArea, true, true);
  RedrawView();
  Invalidate(true);
  return true;
}

// ix and iy are written even when the point falls outside the image; the result tells whether they
// name one of its pixels.
bool CViewerDlg::ScreenToImage(const CViewRect& src, const CViewRect& screen, int x, int y, int& ix, int& iy) const {
  MapScreenToImage(src, screen, x, y, ix, iy);
  return ix >= 0 && ix < displayImage.width && iy >= 0 && iy < displayImage.height;
}

bool CViewerDlg::ImageToScreen(const CViewRect& src, const CViewRect& screen, int ix, int iy, int& x, int& y) const {
  MapImageToScreen(src, screen, ix, iy, x, y);
  return true;
}

// Narrows the clip to where the view and the drawn image overlap; the plus one turns their
// inclusive right and bottom edges into ends past the last pixel.
bool CViewerDlg::ClipToVisible(platform::CDrawContext* dc) const {
  if (!dc) return false;
  dc->IntersectClipRect({std::max(viewArea.left, screenRect.left), std::max(viewArea.top, screenRect.top),
                         std::min(viewArea.right, screenRect.right) + 1, std::min(viewArea.bottom, screenRect.bottom) + 1});
  return true;
}

// Copies the screen bitmap from screenRect's top-left to the view's bottom-right corner, with the
// clip limiting it to the overlap. Without a given context, one is fetched and released on return.
bool CViewerDlg::PaintImage(platform::CDrawContext* dc) {
  if (!displayImage.raster.dc || !Exists()) return false;
  std::unique_ptr<platform::CDrawContext> own;
  if (!dc) {
    own = GetDC();
    dc = own.get();
  }
  if (!dc) return false;
  ClipToVisible(dc);
  dc->BitBlt(screenRect.left, screenRect.top, viewArea.right - screenRect.left + 1, viewArea.bottom - screenRect.top + 1,
             *displayImage.raster.dc, 0, 0);
  return true;
}

void CViewerDlg::OnPaint() {
  platform::CPaintDC dc(*this);
  PaintImage(&dc);
}

// The smooth option applies only to a reduction in which the source rectangle spans at least as
// many pixels as the view rectangle on both axes, so that each screen pixel averages one or more
// source pixels.
bool CViewerDlg::SmoothlyZoomedOut() const {
  const int viewWidth = Truncate(screenRect.width), viewHeight = Truncate(screenRect.height);
  return smoothView && zoomFactor < 0.9999 && viewWidth >= 1 && viewHeight >= 1 &&
         sourceRect.right - sourceRect.left + 1 >= viewWidth && sourceRect.bottom - sourceRect.top + 1 >= viewHeight;
}

// For a changed region of the picture, the reduced levels are brought up to date over that region
// before drawing.
bool CViewerDlg::RenderRegion(const platform::CDrawContext* dc, int bitmapWidth, int bitmapHeight, int sL, int sT,
                              int sR, int sB, int dL, int dT, int dR, int dB) {
  if (SmoothlyZoomedOut()) {
    reducedLevels.Refresh(ShownPicture(), sL, sT, sR, sB);
  } else {
    // The levels are not drawn from now and would miss this change.
    reducedLevels.Clear();
  }
  return DrawRegion(dc, bitmapWidth, bitmapHeight, sL, sT, sR, sB, dL, dT, dR, dB);
}

bool CViewerDlg::DrawRegion(const platform::CDrawContext* dc, int bitmapWidth, int bitmapHeight, int sL, int sT,
                            int sR, int sB, int dL, int dT, int dR, int dB) {
  // This path draws the view pixels that cover the source region, found from the source span; the
  // destination edges are not used here.
  if (SmoothlyZoomedOut()) {
    const int sourceWidth = sourceRect.right - sourceRect.left + 1, sourceHeight = sourceRect.bottom - sourceRect.top + 1;
    const int viewWidth = Truncate(screenRect.width), viewHeight = Truncate(screenRect.height);
    const int block = CReducedLevels::BlockFor(sourceWidth, sourceHeight, viewWidth, viewHeight);
    const AreaSpan columns = ReducedCoveringPixels(sL, sR, sourceRect.left, sourceWidth, viewWidth, block);
    const AreaSpan rows = ReducedCoveringPixels(sT, sB, sourceRect.top, sourceHeight, viewHeight, block);
    return RenderReducedAverage(ShownPicture(), reducedLevels, displayImage.raster, dc, bitmapWidth, bitmapHeight,
                                sourceRect.left, sourceRect.top, sourceRect.right, sourceRect.bottom, viewWidth,
                                viewHeight, columns.first, rows.first, columns.last, rows.last);
  }
  // The screen bitmap is the display image's, whichever picture is drawn into it.
  return viewer::RenderRegion(ShownPicture(), displayImage.raster, dc, bitmapWidth, bitmapHeight, sL, sT, sR, sB, dL, dT, dR, dB);
}

// With no old rectangle, the reduced levels are dropped first, so the full draw cannot reuse them;
// RedrawView keeps them.
bool CViewerDlg::RenderView(const CViewRect* old) {
  if (!old) reducedLevels.Clear();
  return DrawView(old);
}

bool CViewerDlg::RedrawView() { return DrawView(nullptr); }

// Without an old rectangle, makes a bitmap of screenRect's size and draws the whole source
// rectangle into it; an empty screenRect falls back to the raster's or the image's size. With one,
// it shifts the bitmap by the moved distance in screen pixels and draws only the strips laid bare.
bool CViewerDlg::DrawView(const CViewRect* old) {
  CompletePicture();
  image::CRasterImage& raster = displayImage.raster;
  if (!old) {
    const auto dc = GetDC();
    if (!HasColourPlanes(ShownPicture())) return false;
    int w = Truncate(screenRect.width), h = Truncate(screenRect.height);
    if (w <= 0) w = raster.valid ? raster.width : displayImage.width;
    if (h <= 0) h = raster.valid ? raster.height : displayImage.height;
    if (!raster.CreateBitmap(dc.get(), w, h)) return false;
    return DrawRegion(dc.get(), w, h, sourceRect.left, sourceRect.top, sourceRect.right, sourceRect.bottom, 0, 0,
                      Truncate(screenRect.width - 1), Truncate(screenRect.height - 1));
  }
  if (!HasColourPlanes(ShownPicture())) return false;
  // Shifting by whole screen pixels needs a magnified view; at a factor of 1 or less it beeps and
  // refuses.
  if (zoomFactor < 1.0001) {
    platform::Services().Beep(2222, 666);
    return false;
  }
  // Example: a pan of dx = 2 at level 4 gives I = 8. The bitmap is copied 8 pixels left, and
  // source columns right - 1 and right are drawn into screen columns width - 8 to width - 1.
  const int dx = sourceRect.left - old->left, dy = sourceRect.top - old->top;
  const int I = zoomLevel * std::abs(dx), E = zoomLevel * std::abs(dy);
  const int w = Truncate(screenRect.width), h = Truncate(screenRect.height);
  const auto dc = GetDC();
  if ((dx != 0 || dy != 0) && raster.dc) {
    raster.dc->BitBlt(dx < 0 ? I : 0, dy < 0 ? E : 0, Truncate(screenRect.width - I), Truncate(screenRect.height - E),
                      *raster.dc, dx > 0 ? zoomLevel * dx : 0, dy > 0 ? zoomLevel * dy : 0);
  }
  const CViewRect& s = sourceRect;
  // A pan on both axes draws the corner where the strips meet twice.
  if (dx > 0) DrawRegion(dc.get(), w, h, s.right - dx + 1, s.top, s.right, s.bottom, Truncate(screenRect.width - I), 0, w - 1, h - 1);
  if (dx < 0) DrawRegion(dc.get(), w, h, s.left, s.top, s.left - dx - 1, s.bottom, 0, 0, I - 1, h - 1);
  if (dy > 0) DrawRegion(dc.get(), w, h, s.left, s.bottom - dy + 1, s.right, s.bottom, 0, Truncate(screenRect.height - E), w - 1, h - 1);
  if (dy < 0) DrawRegion(dc.get(), w, h, s.left, s.top, s.right, s.top - dy - 1, 0, 0, w - 1, E - 1);
  return true;
}

}  // namespace viewer
