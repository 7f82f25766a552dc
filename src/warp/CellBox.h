#pragma once
// The destination box of a cell: the corners' extremes truncated toward zero, widened by one
// pixel and clipped to the destination.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace warp {

struct CellBox {
  int32_t minX, minY, maxX, maxY;
  bool Empty() const { return maxX < minX || maxY < minY; }
};

// Truncation toward zero, saturating far outside any image so that no corner overflows.
inline int64_t TruncateCoordinate(double value) {
  constexpr double limit = 1.0e12;
  if (value != value) return 0;
  return int64_t(std::trunc(std::clamp(value, -limit, limit)));
}

inline CellBox MakeCellBox(std::initializer_list<double> xs, std::initializer_list<double> ys, int32_t width,
                           int32_t height) {
  const int64_t minX = std::max<int64_t>(TruncateCoordinate(std::min(xs)) - 1, 0);
  const int64_t minY = std::max<int64_t>(TruncateCoordinate(std::min(ys)) - 1, 0);
  const int64_t maxX = std::min<int64_t>(TruncateCoordinate(std::max(xs)) + 1, int64_t(width) - 1);
  const int64_t maxY = std::min<int64_t>(TruncateCoordinate(std::max(ys)) + 1, int64_t(height) - 1);
  CellBox box;
  box.minX = int32_t(std::min<int64_t>(minX, INT32_MAX));
  box.minY = int32_t(std::min<int64_t>(minY, INT32_MAX));
  box.maxX = int32_t(std::max<int64_t>(maxX, -1));
  box.maxY = int32_t(std::max<int64_t>(maxY, -1));
  return box;
}

// Every column of the box, left to right: fill(X, firstY, rows, sx, sy, inside) writes the
// source positions of the column's rows and which of them the cell covers, and column is
// handed them. The scratch is padded as the engine's is, for the wide loops' last group.
template <class Fill, class Column>
void ForEachBoxColumn(const CellBox& box, const Fill& fill, const Column& column) {
  if (box.Empty()) return;
  const int32_t rows = box.maxY - box.minY + 1;
  const size_t padded = (size_t(rows) + 3) / 4 * 4;
  std::vector<double> sx(padded), sy(padded);
  std::vector<uint8_t> inside(padded);
  for (int32_t X = box.minX; X <= box.maxX; ++X) {
    fill(X, box.minY, rows, sx.data(), sy.data(), inside.data());
    column(X, box.minY, rows, sx.data(), sy.data(), inside.data());
  }
}

}  // namespace warp
