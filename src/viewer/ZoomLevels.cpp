/*
 * Zoom values move by multiplying or dividing by a step until the shown level changes. Each value
 * turns into a drawing factor, a whole magnification or reduction. FitZoomValue walks those steps
 * from 1 to find the largest factor that fits.
 */
#include "viewer/ZoomLevels.h"

#include <cmath>

#include "viewer/ViewRect.h"

namespace viewer {

double NextZoomValue(double value, double step, bool in) {
  // Snapping values near 1 keeps accumulated drift from measuring 1 as a reduction.
  if (std::fabs(value - 1) < 0.00001) value = 1.0;
  const bool above = value > 0.9999;
  auto measure = [above](double v) { return above ? Nearest(v) : Nearest(1 / v); };
  const int old = measure(value);
  while (measure(value) == old) {
    if (in) value *= step;
    else value /= step;
  }
  return value;
}

double ZoomFactorOf(double value) { return value > 0.9999 ? double(Nearest(value)) : 1.0 / Nearest(1 / value); }

double FitZoomValue(int imageWidth, int imageHeight, int viewWidth, int viewHeight, double step) {
  if (viewWidth <= 0 || viewHeight <= 0 || imageWidth <= 0 || imageHeight <= 0 || step <= 1.0) return 1.0;
  auto fits = [&](double value) {
    const double factor = ZoomFactorOf(value);
    return Nearest(imageWidth * factor) <= viewWidth && Nearest(imageHeight * factor) <= viewHeight;
  };
  double value = 1.0;
  if (fits(value)) {
    // The image is at least one pixel, so some level is too large for any view.
    for (double next = NextZoomValue(value, step, true); fits(next); next = NextZoomValue(next, step, true)) {
      value = next;
    }
    return value;
  }
  while (!fits(value)) value = NextZoomValue(value, step, false);
  return value;
}

}  // namespace viewer
