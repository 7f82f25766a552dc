#pragma once
// The pull: a drag that moves every lattice node by the pointer's travel times the node's
// weight, a Gaussian falloff of its distance from the press; the other brushes (Brush.h) use
// the same weight to turn, pinch, bloat, relax or restore the nodes, and any of them may act
// mirrored as well. The distances are measured in the
// pull's own pixels, which are the picture's, or the screen's when the caller maps the nodes
// there. The window turns mouse messages into Begin and Move and redraws what Move reports.

#include <functional>
#include <optional>

#include "deform/Brush.h"
#include "deform/CellMode.h"
#include "deform/Lattice.h"
#include "deform/LatticeNode.h"
#include "image/KeptRegion.h"

namespace deform {

// What shapes a pull, as the warp settings hold it.
struct CPullSettings {
  double localness = 0.0;   // the falloff: weight exp(-localness d^2 - localness2)
  double localness2 = 0.0;
  double speed = 1.0;       // the gain of the pointer's travel
  bool borderMovable = false;
  // The picture under the pointer follows it: the gain is chosen so that the pressed point
  // moves exactly as far as the pointer (the press and the travel are then in image pixels).
  bool followPointer = false;
  // What the drag does to the nodes (Brush.h); the pull by default.
  BrushMode mode = BrushMode::pull;
  // The drag acts also at the press mirrored about the vertical line x = mirrorAxis (image
  // pixels; the caller gives CLattice::MirrorAxis).
  bool mirror = false;
  double mirrorAxis = 0.0;
};

// A point in image pixels.
struct ImagePoint {
  double x = 0.0;
  double y = 0.0;
};

class CPull {
 public:
  // Maps a node's whole-pixel image position into the pull's pixels, in place.
  using ToPullPixels = std::function<void(int& x, int& y)>;

  // The press at (x, y) in the pull's pixels: every node's base becomes its position, and its
  // weight the falloff of its distance from the press (toPull mapping the node there; none: the
  // pull is in image pixels); a border node that may not move weighs 0. With followPointer the
  // gain becomes one over the share of a move that the weights give the pressed point of the
  // picture, bounded where that share is tiny. A pinned node weighs 0. With settings.mirror
  // each node's mirrorWeight becomes the falloff at its mirror image about the axis (0 for a
  // pinned node or a fixed border node).
  // pressInImage is the press in image pixels, the point that twirl and pinch turn about and
  // move toward; without it the press (x, y) is taken as image pixels, which it is without
  // toPull.
  void Begin(CLattice& nodes, CellMode mode, int x, int y, const CPullSettings& settings,
             const ToPullPixels& toPull = {}, std::optional<ImagePoint> pressInImage = std::nullopt);

  // The pointer (dx, dy) of the pull's pixels from the press: each node moves from its base by
  // that times the gain and its weight, held inside the width by height picture when the border
  // moves and inside the lattice's rectangle otherwise, and counts as moved when it lies further
  // than kDragMovedThreshold from its base along either axis. Returns the whole-pixel box of
  // the moved nodes, empty when none is. The brush (settings.mode) and the mirror act as
  // Brush.h says; a pinned node stays at its base. Pull without a pin or the mirror is the
  // plain pull above, to the bit.
  image::PixelBox Move(CLattice& nodes, double dx, double dy, const CPullSettings& settings, int width, int height,
                       const LatticeRect& rect) const;

  // What the travel is multiplied by while the picture follows the pointer.
  double FollowGain() const { return followGain; }

 private:
  // Move for every brush but the plain pull (r the rectangle with its bounds in order).
  image::PixelBox Shape(CLattice& nodes, double dx, double dy, const CPullSettings& settings, int width, int height,
                        const LatticeRect& r) const;

  double followGain = 1.0;
  ImagePoint press;  // in image pixels
};

}  // namespace deform
