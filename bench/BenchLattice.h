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

  int nodesX, nodesY;
  std::vector<Node> nodes;
};

}  // namespace bench
