#pragma once
// Pins and the selection: operations on the lattice's nodes, each returning the whole-pixel box
// (image pixels) it changed, which the window redraws: for a mark, the marked node's position;
// for a move, the old and new positions of every node it moved (empty when none moved). The
// mirror axis is the lattice's own (CLattice::MirrorAxis and its setters).
//
// Moves of the selection leave pinned nodes where they are and, unless the border may move,
// the lattice's border nodes too, as a pull does; like a pull they hold the nodes inside the
// picture (border movable) or the lattice rectangle, make every node's base its position before
// the move, and mark as moved the nodes further than kDragMovedThreshold from it, so that the
// live pass maps their cells.

#include <functional>

#include "deform/Lattice.h"
#include "deform/LatticeNode.h"
#include "deform/Pull.h"
#include "image/KeptRegion.h"

namespace deform {

// ---- pins
// Pins or unpins node (i, j); an empty box for a node the lattice does not have.
image::PixelBox TogglePin(CLattice& nodes, int i, int j);
// Unpins every node; the box of those that were pinned.
image::PixelBox UnpinAll(CLattice& nodes);
// Whether any node is pinned.
bool AnyPinned(const CLattice& nodes);

// ---- the selection
// The node nearest the image point (x, y) within reach pixels, as (i, j); false when none is.
bool NodeNear(const CLattice& nodes, double x, double y, double reach, int& i, int& j);
// The same, with distances measured elsewhere: squaredDistance(node) is the node's squared
// distance, in the units of reach, from the point.
bool NodeNear(const CLattice& nodes, double reach, const std::function<double(const LatticeNode&)>& squaredDistance,
              int& i, int& j);
// Selects the nodes whose positions lie inside the image-pixel rectangle (bounds inclusive, in
// either order); unless adding, every other node is deselected. The box of the nodes whose
// mark changed.
image::PixelBox SelectInside(CLattice& nodes, const LatticeRect& area, bool adding);
// Selects or deselects node (i, j).
image::PixelBox ToggleSelected(CLattice& nodes, int i, int j);
// Deselects every node.
image::PixelBox ClearSelection(CLattice& nodes);
bool AnySelected(const CLattice& nodes);
// The centre of the selected nodes' positions: the middle of their bounding box. False when
// none is selected.
bool SelectionCentre(const CLattice& nodes, ImagePoint& centre);

// What the selection drag does with the pointer's travel.
enum class SelectionDragKind { move, rotate, scale };

// Moves the selected nodes by (dx, dy) image pixels (the arrow keys).
image::PixelBox MoveSelected(CLattice& nodes, double dx, double dy, bool borderMovable, int width, int height,
                             const LatticeRect& rect);

// The right-button drag with a selection: moves, rotates or scales the selected nodes about
// their centre C (taken at the press), without falloff. With the press P and the pointer
// Q = P + (dx, dy), all in image pixels:
//   move    each node moves by (dx, dy);
//   rotate  each node turns about C by the angle from P - C to Q - C (clockwise on the screen,
//           y down, for a positive angle); with P closer to C than kLeastTransformReach the
//           angle is kTwirlRadiansPerPixel * dx instead;
//   scale   each node's offset from C is multiplied by |Q - C| / |P - C|; with P closer to C
//           than kLeastTransformReach by exp(dx / kScalePixelsPerE) instead.
// The kind may change between moves: each move acts from the bases taken at the press.
inline constexpr double kLeastTransformReach = 4.0;
inline constexpr double kScalePixelsPerE = 100.0;

class CSelectionDrag {
 public:
  // The press at image point (x, y): every node's base becomes its position and the centre is
  // taken. False, and nothing to move, without a selection.
  bool Begin(CLattice& nodes, double x, double y);
  // The pointer (dx, dy) image pixels from the press.
  image::PixelBox Move(CLattice& nodes, SelectionDragKind kind, double dx, double dy, bool borderMovable, int width,
                       int height, const LatticeRect& rect) const;
  const ImagePoint& Centre() const { return centre; }

 private:
  ImagePoint press;
  ImagePoint centre;
  bool active = false;
};

}  // namespace deform
