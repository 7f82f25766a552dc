/*
 * Edits the lattice's pin and selection marks and moves selected nodes. Each edit returns the
 * pixel box of the nodes it changed, for redrawing just there. Every selection move goes through
 * MoveFromBases, which places each movable node from its base and returns the others to their
 * bases. Because bases are copied from current positions only at the start of a drag or a single
 * move, repeated moves in one drag do not pile up. CSelectionDrag::Begin keeps the press and the
 * selection's centre; Move derives a shift, turn or scale about that centre from the press and the
 * drag delta.
 */
#include "deform/Marks.h"

#include <algorithm>
#include <cmath>

namespace deform {

namespace {

image::PixelBox At(const LatticeNode& n) {
  const int x = static_cast<int>(n.x), y = static_cast<int>(n.y);
  return {x, y, x, y};
}

// With no lattice this is false, so TogglePin and ToggleSelected return an empty box for any
// index.
bool Has(const CLattice& nodes, int i, int j) { return nodes && i >= 1 && j >= 1 && i <= nodes.PointsX() && j <= nodes.PointsY(); }

// Whether the selection moves node (i, j).
bool Movable(const CLattice& nodes, int i, int j, const LatticeNode& n, bool borderMovable) {
  // Pinned nodes never move with the selection. Border nodes move only when borderMovable is true.
  return n.selected && !n.pinned && (borderMovable || !nodes.OnBorder(i, j));
}

// Holds the node inside the picture or the rectangle as the pull does.
void Hold(LatticeNode& n, bool borderMovable, int width, int height, const LatticeRect& rect) {
  // With movable borders, a node is held inside the picture. Negative coordinates become 0, and
  // any at or past the size become size - 1; width 640 takes x = 640.3 to 639. Otherwise it is
  // held inside the lattice rectangle, its bounds first put in order.
  if (borderMovable) {
    const double maxX = width - 1, maxY = height - 1;
    if (n.x < 0) n.x = 0;
    if (n.y < 0) n.y = 0;
    if (n.x >= width) n.x = maxX;
    if (n.y >= height) n.y = maxY;
  } else {
    const LatticeRect r{std::min(rect.left, rect.right), std::min(rect.top, rect.bottom),
                        std::max(rect.left, rect.right), std::max(rect.top, rect.bottom)};
    if (n.x < r.left) n.x = r.left;
    if (n.x > r.right) n.x = r.right;
    if (n.y < r.top) n.y = r.top;
    if (n.y > r.bottom) n.y = r.bottom;
  }
}

// Moves every node the selection moves to where place puts it, from its base; the others stay
// at their bases. The box of the old and new positions of the nodes that moved.
template <class Place>
image::PixelBox MoveFromBases(CLattice& nodes, bool borderMovable, int width, int height, const LatticeRect& rect,
                              Place&& place) {
  image::PixelBox box;
  nodes.ForEachNode([&](int i, int j, LatticeNode& n) {
    const image::PixelBox before = At(n);
    const double oldX = n.x, oldY = n.y;
    if (Movable(nodes, i, j, n, borderMovable)) {
      place(n);
      Hold(n, borderMovable, width, height, rect);
    } else {
      // A node the selection does not move goes back to its base, taking back any earlier move in
      // the same drag.
      n.x = n.baseX;
      n.y = n.baseY;
    }
    // A node counts as moved when either coordinate lies more than kDragMovedThreshold from its
    // base.
    n.moved = std::fabs(n.x - n.baseX) > kDragMovedThreshold || std::fabs(n.y - n.baseY) > kDragMovedThreshold;
    // Only nodes whose position changed add their old and new pixels to the box.
    if (n.x != oldX || n.y != oldY) box = box.Union(before).Union(At(n));
  });
  return box;
}

}  // namespace

image::PixelBox TogglePin(CLattice& nodes, int i, int j) {
  if (!Has(nodes, i, j)) return {};
  LatticeNode& n = nodes.Node(i, j);
  n.pinned = !n.pinned;
  return At(n);
}

image::PixelBox UnpinAll(CLattice& nodes) {
  image::PixelBox box;
  nodes.ForEachNode([&box](int, int, LatticeNode& n) {
    if (!n.pinned) return;
    n.pinned = false;
    box = box.Union(At(n));
  });
  return box;
}

bool AnyPinned(const CLattice& nodes) {
  // The walk stops at the first pinned node and returns false, which the negation turns into true.
  // A lattice with no nodes walks nothing, so the result is false.
  return !nodes.ForEachNode([](int, int, const LatticeNode& n) { return !n.pinned; });
}

bool NodeNear(const CLattice& nodes, double x, double y, double reach, int& i, int& j) {
  return NodeNear(
      nodes, reach, [x, y](const LatticeNode& n) { return (n.x - x) * (n.x - x) + (n.y - y) * (n.y - y); }, i, j);
}

bool NodeNear(const CLattice& nodes, double reach, const std::function<double(const LatticeNode&)>& squaredDistance,
              int& i, int& j) {
  // The search starts from reach squared, so only nodes within reach qualify. With <=, a later
  // node at an equal distance wins, in i-outer, j-inner order. i and j are written only when a
  // node is found.
  double best = reach * reach;
  bool found = false;
  nodes.ForEachNode([&](int a, int b, const LatticeNode& n) {
    const double d2 = squaredDistance(n);
    if (d2 <= best) {
      best = d2;
      i = a;
      j = b;
      found = true;
    }
  });
  return found;
}

image::PixelBox SelectInside(CLattice& nodes, const LatticeRect& area, bool adding) {
  const double left = std::min(area.left, area.right), right = std::max(area.left, area.right);
  const double top = std::min(area.top, area.bottom), bottom = std::max(area.top, area.bottom);
  image::PixelBox box;
  nodes.ForEachNode([&](int, int, LatticeNode& n) {
    const bool inside = n.x >= left && n.x <= right && n.y >= top && n.y <= bottom;
    // Without adding, the selection becomes exactly the nodes inside. With adding, inside nodes
    // join and the others keep their mark. Only nodes whose mark changed widen the box.
    const bool selected = inside || (adding && n.selected);
    if (selected == n.selected) return;
    n.selected = selected;
    box = box.Union(At(n));
  });
  return box;
}

image::PixelBox ToggleSelected(CLattice& nodes, int i, int j) {
  if (!Has(nodes, i, j)) return {};
  LatticeNode& n = nodes.Node(i, j);
  n.selected = !n.selected;
  return At(n);
}

image::PixelBox ClearSelection(CLattice& nodes) {
  image::PixelBox box;
  nodes.ForEachNode([&box](int, int, LatticeNode& n) {
    if (!n.selected) return;
    n.selected = false;
    box = box.Union(At(n));
  });
  return box;
}

bool AnySelected(const CLattice& nodes) {
  return !nodes.ForEachNode([](int, int, const LatticeNode& n) { return !n.selected; });
}

bool SelectionCentre(const CLattice& nodes, ImagePoint& centre) {
  double minX = HUGE_VAL, minY = HUGE_VAL, maxX = -HUGE_VAL, maxY = -HUGE_VAL;
  bool any = false;
  nodes.ForEachNode([&](int, int, const LatticeNode& n) {
    if (!n.selected) return;
    any = true;
    minX = std::min(minX, n.x);
    maxX = std::max(maxX, n.x);
    minY = std::min(minY, n.y);
    maxY = std::max(maxY, n.y);
  });
  // This is the middle of the selected nodes' bounding box, not their mean: x = 0, 10 and 100 give
  // 50. With nothing selected, centre is left as it was.
  if (any) centre = {(minX + maxX) / 2.0, (minY + maxY) / 2.0};
  return any;
}

image::PixelBox MoveSelected(CLattice& nodes, double dx, double dy, bool borderMovable, int width, int height,
                             const LatticeRect& rect) {
  // Bases are set to the current positions first, so the shift is measured from where the nodes
  // stand. Moved flags then compare against those positions.
  nodes.ForEachNode([](int, int, LatticeNode& n) {
    n.baseX = n.x;
    n.baseY = n.y;
  });
  return MoveFromBases(nodes, borderMovable, width, height, rect, [dx, dy](LatticeNode& n) {
    n.x = n.baseX + dx;
    n.y = n.baseY + dy;
  });
}

bool CSelectionDrag::Begin(CLattice& nodes, double x, double y) {
  nodes.ForEachNode([](int, int, LatticeNode& n) {
    n.baseX = n.x;
    n.baseY = n.y;
    // Clearing moved means nodes that stay at their base report no change until Move sets the
    // flags.
    n.moved = false;
  });
  press = {x, y};
  // The drag is active only with a selection; Move returns an empty box otherwise.
  active = SelectionCentre(nodes, centre);
  return active;
}

image::PixelBox CSelectionDrag::Move(CLattice& nodes, SelectionDragKind kind, double dx, double dy,
                                     bool borderMovable, int width, int height, const LatticeRect& rect) const {
  if (!active) return {};
  // (px, py) is the press relative to the centre, and (qx, qy) is the pointer now, press plus
  // delta.
  const double px = press.x - centre.x, py = press.y - centre.y;
  const double qx = px + dx, qy = py + dy;
  // A press closer than kLeastTransformReach to the centre would give an unsteady angle or ratio.
  // The horizontal drag distance drives the transform instead.
  const bool nearCentre = std::hypot(px, py) < kLeastTransformReach;
  const ImagePoint c = centre;
  switch (kind) {
    case SelectionDragKind::move:
      return MoveFromBases(nodes, borderMovable, width, height, rect, [dx, dy](LatticeNode& n) {
        n.x = n.baseX + dx;
        n.y = n.baseY + dy;
      });
    case SelectionDragKind::rotate: {
      // With y down, a positive angle from P - C to Q - C turns clockwise on the screen.
      const double angle = nearCentre ? kTwirlRadiansPerPixel * dx : std::atan2(px * qy - py * qx, px * qx + py * qy);
      const double cosA = std::cos(angle), sinA = std::sin(angle);
      return MoveFromBases(nodes, borderMovable, width, height, rect, [c, cosA, sinA](LatticeNode& n) {
        const double ox = n.baseX - c.x, oy = n.baseY - c.y;
        n.x = c.x + (cosA * ox - sinA * oy);
        n.y = c.y + (sinA * ox + cosA * oy);
      });
    }
    case SelectionDragKind::scale: {
      // Away from the centre, the factor is the ratio of distances: P - C = (10, 0) and Q - C =
      // (20, 0) give 2. Near the centre it is exp(dx / kScalePixelsPerE), so dx = 0 gives 1.
      const double factor = nearCentre ? std::exp(dx / kScalePixelsPerE) : std::hypot(qx, qy) / std::hypot(px, py);
      return MoveFromBases(nodes, borderMovable, width, height, rect, [c, factor](LatticeNode& n) {
        n.x = c.x + factor * (n.baseX - c.x);
        n.y = c.y + factor * (n.baseY - c.y);
      });
    }
  }
  // Reached only for a kind outside the three handled, and it changes nothing.
  return {};
}

}  // namespace deform
