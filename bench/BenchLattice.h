#pragma once
// The lattice the benchmarks warp by: nodesX by nodesY points evenly spaced over the middle
// three fifths of the image, pushed by a smooth Gaussian bump of up to maxShift pixels so that
// every cell moves.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace bench {

struct CBenchLattice {
  struct Node {
    double x, y, restX, restY;
  };

  CBenchLattice(int32_t width, int32_t height, int nodesX = 32, int nodesY = 32, double maxShift = 40.0);

  const Node& At(int i, int j) const { return nodes[std::size_t(i) * std::size_t(nodesY) + std::size_t(j)]; }
  // Pixels of the rectangle the rest lattice spans.
  double RectanglePixels() const;

  // The whole pixels of that rectangle, edges included.
  struct Rectangle {
    int32_t left, top, right, bottom;
  };
  Rectangle RestRectangle() const;

  // Where each pixel of a width by height destination samples its source when every cell is
  // mapped from its rest shape to its current one (inverse: from current to rest), by the
  // bilinear parameters of the cell it lies in; pixels in no cell sample themselves. Row after
  // row, as OpenCV's remap takes them.
  void CellMaps(int32_t width, int32_t height, bool inverse, std::vector<float>& mapX, std::vector<float>& mapY) const;

  int nodesX, nodesY;
  std::vector<Node> nodes;
};

}  // namespace bench
