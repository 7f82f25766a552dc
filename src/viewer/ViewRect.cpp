/*
 * Implements a rectangle with inclusive integer bounds, a size held as doubles that may be
 * fractional after a zoom, and a cached centre. Each method that changes the bounds refreshes cx
 * and cy. Clamp, reached from MoveClamped and ResizeAbout, shifts the rectangle back toward its
 * bounds and may recentre an axis that cannot meet the rule.
 */
#include "viewer/ViewRect.h"

namespace viewer {

// Example: centre 50, size 20 gives low 40 and high 59. A low of -1, 0 or 1 snaps to 0 before high
// is derived from it.
void PlaceAxis(double centre, double size, int& low, int& high) {
  low = Truncate(centre - size * 0.5);
  if (low > -2 && low < 2) low = 0;
  high = Truncate(low + size - 1);
}

void CViewRect::UpdateCentre() {
  cx = (left + right) * 0.5;
  cy = (top + bottom) * 0.5;
}

void CViewRect::UpdateSize() {
  width = right - left + 1;
  height = bottom - top + 1;
}

bool CViewRect::CopyBounds(const CViewRect& other) {
  left = other.left;
  top = other.top;
  right = other.right;
  bottom = other.bottom;
  UpdateCentre();
  UpdateSize();
  return true;
}

bool CViewRect::Move(int dx, int dy) {
  left += dx;
  right += dx;
  top += dy;
  bottom += dy;
  UpdateCentre();
  return true;
}

void CViewRect::CentreOn(const CViewRect& anchor, bool doX, bool doY) {
  if (doX) {
    cx = anchor.cx;
    PlaceAxis(cx, width, left, right);
  }
  if (doY) {
    cy = anchor.cy;
    PlaceAxis(cy, height, top, bottom);
  }
  if (doX || doY) UpdateCentre();
}

bool CViewRect::Clamp(const CViewRect& bounds, unsigned rule) {
  const bool inside = rule & kInside, centreIfMisfit = rule & kCentreIfMisfit, takeSize = rule & kTakeSize;
  const int gL = left - bounds.left, gT = top - bounds.top;
  const int gR = bounds.right - right, gB = bounds.bottom - bottom;
  int corrX = 0, corrY = 0;
  bool misfitX, misfitY;
  if (inside) {
    if (gL < 0 && (gR >= 0 || gL > gR)) corrX = -gL;
    else if (gR < 0 && (gL >= 0 || gR > gL)) corrX = gR;
    if (gT < 0 && (gB >= 0 || gT > gB)) corrY = -gT;
    else if (gB < 0 && (gT >= 0 || gB > gT)) corrY = gB;
    misfitX = width > bounds.width;
    misfitY = height > bounds.height;
  } else {
    if (gL > 0 && (gR <= 0 || gL < gR)) corrX = -gL;
    else if (gR > 0 && (gL <= 0 || gR < gL)) corrX = gR;
    if (gT > 0 && (gB <= 0 || gT < gB)) corrY = -gT;
    else if (gB > 0 && (gT <= 0 || gB < gT)) corrY = gB;
    misfitX = width < bounds.width;
    misfitY = height < bounds.height;
  }
  Move(corrX, corrY);
  if (centreIfMisfit) {
    if (takeSize) {
      if (misfitX) width = bounds.width;
      if (misfitY) height = bounds.height;
    }
    CentreOn(bounds, misfitX, misfitY);
  }
  // True only when no shift was needed; recentring alone still returns true.
  return corrX == 0 && corrY == 0;
}

bool CViewRect::MoveClamped(int dx, int dy, const CViewRect* bounds, unsigned rule) {
  Move(dx, dy);
  if (!bounds) return true;
  return Clamp(*bounds, rule);
}

bool CViewRect::ResizeAbout(double newWidth, double newHeight, double ax, double ay, const CViewRect* bounds,
                            unsigned rule) {
  if (newWidth > 0) {
    // Example: width 100, left 0, ax 50, newWidth 200 gives m = -100, left = -50 and right = 149,
    // so ax keeps its relative place.
    const int m = Nearest(newWidth / width * (left - ax));
    left = Truncate(m + ax);
    if (left > -2 && left < 2) left = 0;
    width = newWidth;
    right = Truncate(left + newWidth - 1);
  }
  if (newHeight > 0) {
    const int m = Nearest(newHeight / height * (top - ay));
    top = Truncate(m + ay);
    if (top > -2 && top < 2) top = 0;
    height = newHeight;
    bottom = Truncate(top + newHeight - 1);
  }
  // UpdateSize is not called, so width and height keep the requested, possibly fractional values.
  UpdateCentre();
  if (!bounds) return true;
  return Clamp(*bounds, rule);
}

// Example: src width 200, screen width 100, both starting at 0, give kx = 2, and client x 10 maps
// to Nearest(20.5) = 21.
void MapScreenToImage(const CViewRect& src, const CViewRect& screen, int x, int y, int& ix, int& iy) {
  const double kx = src.width / screen.width, ky = src.height / screen.height;
  ix = Nearest(src.left - screen.left * kx + (kx - 1) * 0.5 + x * kx);
  iy = Nearest(src.top - screen.top * ky + (ky - 1) * 0.5 + y * ky);
}

void MapImageToScreen(const CViewRect& src, const CViewRect& screen, int ix, int iy, int& x, int& y) {
  const double kx = screen.width / src.width, ky = screen.height / src.height;
  x = Nearest(screen.left - src.left * kx + (kx - 1) * 0.5 + ix * kx);
  y = Nearest(screen.top - src.top * ky + (ky - 1) * 0.5 + iy * ky);
}

void CViewRect::SetAtOrigin(int newWidth, int newHeight) {
  left = top = 0;
  width = newWidth;
  height = newHeight;
  right = newWidth - 1;
  bottom = newHeight - 1;
  cx = right * 0.5;
  cy = bottom * 0.5;
}

}  // namespace viewer
