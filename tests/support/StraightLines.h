#pragma once
// A picture of straight horizontal lines, and how a deformation bent them: each line is traced
// column by column at the centre of its darkness, and the trace is cut into chords of a few
// pixels. A map with a corner turns two consecutive chords by a visible angle; a smooth map
// turns them by little.

#include <algorithm>
#include <cmath>
#include <vector>

#include "image/ImageRecord.h"

namespace qttest {

// Dark lines with a Gaussian profile of the given width on white, one every `spacing` rows from
// spacing / 2 on, in a grey record.
inline void DrawStraightLines(image::CImageRecord& picture, int spacing, double sigma) {
  for (int32_t x = 0; x < picture.width; ++x) {
    for (int32_t y = 0; y < picture.height; ++y) {
      const double offset = std::remainder(y - spacing / 2.0, double(spacing));
      picture.grey.data[x][y] = float(255.0 - 200.0 * std::exp(-offset * offset / (2.0 * sigma * sigma)));
    }
  }
}

struct LineShape {
  double largestTurn = 0.0;  // degrees between consecutive chords, over every traced line
  double largestBend = 0.0;  // pixels from the line's row at rest
};

// Traces the lines that start on rows spacing / 2, 3 spacing / 2 ... at column fromX through
// columns fromX .. toX, following each from column to column within a window of a third of the
// spacing, and measures chords of `chord` columns.
inline LineShape TraceLines(const image::CImageRecord& picture, int spacing, int32_t fromX, int32_t toX,
                            int chord) {
  LineShape shape;
  const int reach = spacing / 3;
  for (double row = spacing / 2.0; row + spacing / 2.0 < picture.height; row += spacing) {
    std::vector<double> centres;
    double centre = row;
    for (int32_t x = fromX; x <= toX; ++x) {
      double weight = 0.0, sum = 0.0;
      const int32_t low = std::max<int32_t>(int32_t(std::lround(centre)) - reach, 0);
      const int32_t high = std::min<int32_t>(int32_t(std::lround(centre)) + reach, picture.height - 1);
      for (int32_t y = low; y <= high; ++y) {
        const double dark = std::max(255.0 - picture.grey.data[x][y], 0.0);
        weight += dark;
        sum += dark * y;
      }
      if (weight > 0.0) centre = sum / weight;
      centres.push_back(centre);
      shape.largestBend = std::max(shape.largestBend, std::fabs(centre - row));
    }
    double before = 0.0;
    for (size_t k = 0; k + size_t(chord) < centres.size(); k += size_t(chord)) {
      const double angle = std::atan2(centres[k + size_t(chord)] - centres[k], double(chord)) * 180.0 / M_PI;
      if (k > 0) shape.largestTurn = std::max(shape.largestTurn, std::fabs(angle - before));
      before = angle;
    }
  }
  return shape;
}

}  // namespace qttest
