#include "deform/Pull.h"

#include <algorithm>
#include <cmath>

#include "deform/PullWeight.h"

namespace deform {

namespace {
// The least share of a drag that a followed point is taken to get: the nodes move at most
// twenty times as far as the pointer.
constexpr double kLeastFollowedShare = 0.05;

// A position's whole pixel, as the pull truncates it, held within what an int holds.
int WholePixel(double position) {
  constexpr double kMost = 1 << 30;
  return static_cast<int>(std::clamp(position, -kMost, kMost));
}

// Rounds a mirrored displacement to the grid on which a node and its mirror image land exactly.
double OnMirrorGrid(double displacement) { return std::nearbyint(displacement / kMirrorGrid) * kMirrorGrid; }

// Holds a node inside the picture (border movable) or the lattice rectangle r.
void Hold(LatticeNode& n, bool borderMovable, int width, int height, const LatticeRect& r) {
  const double maxX = width - 1, maxY = height - 1;
  if (borderMovable) {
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
}

// A displacement.
struct Shift {
  double x = 0.0, y = 0.0;
};

// The brush's displacement of a point at (u, v) (positions relative to the origin the caller
// chose) turned about or moved toward the press (pu, pv) or a target, for the given weight or
// fraction, as Brush.h states it.
Shift Twirl(double u, double v, double pu, double pv, double angle) {
  const double ox = u - pu, oy = v - pv;
  const double c = std::cos(angle), s = std::sin(angle);
  return {(c * ox - s * oy) - ox, (s * ox + c * oy) - oy};
}
Shift Toward(double u, double v, double tu, double tv, double fraction) {
  return {fraction * (tu - u), fraction * (tv - v)};
}

}  // namespace

void CPull::Begin(CLattice& nodes, CellMode mode, int x, int y, const CPullSettings& settings,
                  const ToPullPixels& toPull, std::optional<ImagePoint> pressInImage) {
  press = pressInImage ? *pressInImage : ImagePoint{double(x), double(y)};
  const double twiceAxis = 2.0 * settings.mirrorAxis;
  nodes.ForEachNode([&](int i, int j, LatticeNode& n) {
    n.baseX = n.x;
    n.baseY = n.y;
    int sx = static_cast<int>(n.x), sy = static_cast<int>(n.y);
    if (toPull) toPull(sx, sy);
    const bool free = (settings.borderMovable || !nodes.OnBorder(i, j)) && !n.pinned;
    if (free) {
      const long long ddx = sx - x, ddy = sy - y;
      const long long d2 = ddx * ddx + ddy * ddy;
      n.weight = std::exp(-settings.localness * double(d2) - settings.localness2);
    } else {
      n.weight = 0.0;
    }
    n.mirrorWeight = 0.0;
    if (free && settings.mirror) {
      // The node's mirror image, reflected about the axis, weighed as a node there would be.
      int mx = WholePixel(twiceAxis - n.x), my = static_cast<int>(n.y);
      if (toPull) toPull(mx, my);
      const long long ddx = mx - x, ddy = my - y;
      const long long d2 = ddx * ddx + ddy * ddy;
      n.mirrorWeight = std::exp(-settings.localness * double(d2) - settings.localness2);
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
  if (settings.mode != BrushMode::pull || settings.mirror) return Shape(nodes, dx, dy, settings, width, height, r);
  image::PixelBox moved;
  nodes.ForEachNode([&](int, int, LatticeNode& n) {
    if (n.pinned) {
      n.x = n.baseX;
      n.y = n.baseY;
      n.moved = false;
      return;
    }
    n.x = dx * gain * n.weight + n.baseX;
    n.y = dy * gain * n.weight + n.baseY;
    Hold(n, settings.borderMovable, width, height, r);
    n.moved = std::fabs(n.x - n.baseX) > kDragMovedThreshold || std::fabs(n.y - n.baseY) > kDragMovedThreshold;
    if (n.moved) {
      const int x = static_cast<int>(n.x), y = static_cast<int>(n.y);
      moved = moved.Union({x, y, x, y});
    }
  });
  return moved;
}

image::PixelBox CPull::Shape(CLattice& nodes, double dx, double dy, const CPullSettings& settings, int width,
                             int height, const LatticeRect& r) const {
  const BrushMode mode = settings.mode;
  const bool mirror = settings.mirror;
  // Relative to the axis, a node's mirror image is the node with its first coordinate negated,
  // exactly; without the mirror the origin is the picture's.
  const double origin = mirror ? settings.mirrorAxis : 0.0;
  const double pu = press.x - origin, pv = press.y;
  const double gain = mode == BrushMode::pull && settings.followPointer ? followGain : settings.speed;
  const double tx = dx * gain, ty = dy * gain;
  const double travel = std::hypot(tx, ty);
  const int pointsX = nodes.PointsX(), pointsY = nodes.PointsY();
  // The rate and the bound of the fraction of the brushes that move toward (or away from) a
  // target.
  double rate = 0.0, most = 1.0;
  switch (mode) {
    case BrushMode::pinch: rate = kPinchPerPixel, most = kMostPinch; break;
    case BrushMode::bloat: rate = kBloatPerPixel, most = kMostBloat; break;
    case BrushMode::relax: rate = kRelaxPerPixel; break;
    case BrushMode::restore: rate = kRestorePerPixel; break;
    default: break;
  }
  image::PixelBox moved;
  nodes.ForEachNode([&](int i, int j, LatticeNode& n) {
    if (n.pinned) {
      n.x = n.baseX;
      n.y = n.baseY;
      n.moved = false;
      return;
    }
    const double u = n.baseX - origin, v = n.baseY;
    const double w = n.weight, wm = mirror ? n.mirrorWeight : 0.0;
    Shift own, image;  // the brush's displacement at the node and at its mirror image (-u, v)
    switch (mode) {
      case BrushMode::pull:
        own = {tx * w, ty * w};
        image = {tx * wm, ty * wm};
        break;
      case BrushMode::twirl:
        own = Twirl(u, v, pu, pv, kTwirlRadiansPerPixel * w * tx);
        if (mirror) image = Twirl(-u, v, pu, pv, kTwirlRadiansPerPixel * wm * tx);
        break;
      default: {
        double f = rate * w * travel, fm = rate * wm * travel;
        // The two fractions together are bounded as one alone is.
        if (fm == 0.0) {
          f = std::min(f, most);
        } else if (f + fm > most) {
          const double scale = most / (f + fm);
          f *= scale;
          fm *= scale;
        }
        // The target, relative to the origin: the press, the neighbours' mean or the rest.
        double tu = pu, tv = pv;
        if (mode == BrushMode::relax) {
          // Left and right first, then up and down: a node's mirror image sums the same
          // numbers negated in the same order.
          double su = 0.0, sv = 0.0;
          int count = 0;
          auto add = [&](int a, int b) {
            if (a < 1 || b < 1 || a > pointsX || b > pointsY) return;
            const LatticeNode& m = nodes.Node(a, b);
            su += m.baseX - origin;
            sv += m.baseY;
            ++count;
          };
          add(i - 1, j);
          add(i + 1, j);
          add(i, j - 1);
          add(i, j + 1);
          if (count == 0) break;
          tu = su / count;
          tv = sv / count;
        } else if (mode == BrushMode::restore) {
          tu = n.restX - origin;
          tv = n.restY;
        }
        if (mode == BrushMode::bloat) {
          f = -f;
          fm = -fm;
        }
        own = Toward(u, v, tu, tv, f);
        // The mirror image's target is the target mirrored, its press the press mirrored.
        if (mirror) image = Toward(-u, v, mode == BrushMode::pinch || mode == BrushMode::bloat ? pu : -tu, tv, fm);
        break;
      }
    }
    double mx = own.x, my = own.y;
    if (mirror) {
      // The image's displacement, its horizontal part mirrored back onto the node.
      mx = OnMirrorGrid(own.x - image.x);
      my = OnMirrorGrid(own.y + image.y);
    }
    n.x = n.baseX + mx;
    n.y = n.baseY + my;
    Hold(n, settings.borderMovable, width, height, r);
    n.moved = std::fabs(n.x - n.baseX) > kDragMovedThreshold || std::fabs(n.y - n.baseY) > kDragMovedThreshold;
    if (n.moved) {
      const int x = static_cast<int>(n.x), y = static_cast<int>(n.y);
      moved = moved.Union({x, y, x, y});
    }
  });
  return moved;
}

}  // namespace deform
