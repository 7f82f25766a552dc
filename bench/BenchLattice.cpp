#include "BenchLattice.h"

#include <cmath>

namespace bench {

CBenchLattice::CBenchLattice(int32_t width, int32_t height, int nodesX, int nodesY, double maxShift)
    : nodesX(nodesX), nodesY(nodesY) {
  const double left = width / 5.0, top = height / 5.0;
  const double spanX = 3.0 * width / 5.0, spanY = 3.0 * height / 5.0;
  const double centreX = width / 2.0, centreY = height / 2.0, sigma = width / 4.0;
  for (int i = 0; i < nodesX; ++i) {
    for (int j = 0; j < nodesY; ++j) {
      const double restX = left + spanX * i / nodesX, restY = top + spanY * j / nodesY;
      const double dx = restX - centreX, dy = restY - centreY;
      const double shift = maxShift * std::exp(-(dx * dx + dy * dy) / (2 * sigma * sigma));
      nodes.push_back({restX + 0.8 * shift, restY + 0.6 * shift, restX, restY});
    }
  }
}

double CBenchLattice::RectanglePixels() const {
  const Node& first = At(0, 0);
  const Node& last = At(nodesX - 1, nodesY - 1);
  return (last.restX - first.restX) * (last.restY - first.restY);
}

}  // namespace bench
