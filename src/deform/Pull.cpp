#include "deform/Pull.h"

#include <algorithm>
#include <cmath>

#include "deform/PullWeight.h"

namespace deform {

namespace {
// The least share of a drag that a followed point is taken to get: the nodes move at most
// twenty times as far as the pointer.
constexpr double kLeastFollowedShare = 0.05;
}  // namespace

void CPull::Begin(CLattice& nodes, CellMode mode, int x, int y, const CPullSettings& settings,
                  const ToPullPixels& toPull, std::optional<ImagePoint> pressInImage) {
  press = pressInImage ? *pressInImage : ImagePoint{double(x), double(y)};
  nodes.ForEachNode([&](int i, int j, LatticeNode& n) {
    n.baseX = n.x;
    n.baseY = n.y;
    int sx = static_cast<int>(n.x), sy = static_cast<int>(n.y);
    if (toPull) toPull(sx, sy);
    if (settings.borderMovable || !nodes.OnBorder(i, j)) {
      const long long ddx = sx - x, ddy = sy - y;
      const long long d2 = ddx * ddx + ddy * ddy;
      n.weight = std::exp(-settings.localness * double(d2) - settings.localness2);
    } else {
      n.weight = 0.0;
    }
  });
  if (settings.followPointer) {
    // Far from every weighty node the pressed point hardly moves at all; the gain stays bounded
    // there rather than throwing the nodes across the picture. Outside the lattice nothing
    // under the pointer moves, and the drag keeps its plain speed.
    const double share = WeightAt(nodes, mode, x, y);
    followGain = share > 0.0 ? 1.0 / std::max(share, kLeastFollowedShare) : settings.speed;
  }
}

image::PixelBox CPull::Move(CLattice& nodes, double dx, double dy, const CPullSettings& settings, int width,
                            int height, const LatticeRect& rect) const {
  const LatticeRect r{std::min(rect.left, rect.right), std::min(rect.top, rect.bottom), std::max(rect.left, rect.right),
                      std::max(rect.top, rect.bottom)};
  const double gain = settings.followPointer ? followGain : settings.speed;
  const double maxX = width - 1, maxY = height - 1;
  image::PixelBox moved;
  nodes.ForEachNode([&](int, int, LatticeNode& n) {
    n.x = dx * gain * n.weight + n.baseX;
    n.y = dy * gain * n.weight + n.baseY;
    if (settings.borderMovable) {
      if (n.x < 0) n.x = 0;
      if (n.y < 0) n.y = 0;
      if (n.x >= width) n.x = maxX;
      if (n.y >= height) n.y = maxY;
    } else {
      if (n.x < r.left) n.x = r.left;
      if (n.x > r.right) n.x = r.right;
      if (n.y < r.top) n.y = r.top;
      if (n.y > r.bottom) n.y = r.bottom;
    }
    n.moved = std::fabs(n.x - n.baseX) > kDragMovedThreshold || std::fabs(n.y - n.baseY) > kDragMovedThreshold;
    if (n.moved) {
      const int x = static_cast<int>(n.x), y = static_cast<int>(n.y);
      moved = moved.Union({x, y, x, y});
    }
  });
  return moved;
}

}  // namespace deform
