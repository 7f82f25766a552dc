#pragma once
// The zoom levels as values: the step that walks from one shown level to the next, the factor a
// value is drawn at, and the largest level at which a whole image fits a view. The view's zoom
// commands, the wheel and Fit to Window all walk the same levels.

namespace viewer {

// The zoom value one step in (multiplied by step) or out (divided) from value: the first
// value whose shown level differs, measured on the side of 1 the value starts from.
double NextZoomValue(double value, double step, bool in);

// Screen pixels per image pixel at the value: its level, or the reciprocal of its level.
double ZoomFactorOf(double value);

// Of the values reached by whole steps from 1, the one of the largest factor at which an image
// of the size is shown whole in a view of the size; 1 for an empty view.
double FitZoomValue(int imageWidth, int imageHeight, int viewWidth, int viewHeight, double step);

}  // namespace viewer
