#pragma once
// One point of the deformation lattice and the column table that holds the lattice. The table
// has one column per point along X plus an unused column 0, each column a block of the points
// along Y plus an unused point 0, so that points are indexed (i, j) from 1.

namespace deform {

// How far a node must move from its position at the press to count as moved during a drag; a
// smaller change would not show on the screen.
inline constexpr double kDragMovedThreshold = 0.1;

struct LatticeNode {
  double x = 0.0;  // current position, image pixels
  double y = 0.0;
  double baseX = 0.0;  // position at the start of the current drag; Undo exchanges it with x, y
  double baseY = 0.0;
  double restX = 0.0;  // position at layout
  double restY = 0.0;
  int screenX = 0;  // client position at the last overlay drawing
  int screenY = 0;
  double weight = 0.0;  // influence of the current drag
  bool moved = false;
  // Pinned to the picture: no brush and no selection operation moves it (moves of the whole
  // lattice do). Its neighbours' weights are not changed by it.
  bool pinned = false;
  // In the selection that the arrow keys and the selection drag move.
  bool selected = false;
  // With mirroring on: the influence of the current drag's mirrored press, that is the falloff
  // of the distance from the press of this node's mirror image about the axis.
  double mirrorWeight = 0.0;
};

// A rectangle of four inclusive image-pixel bounds; right may lie left of left, bottom above top.
struct LatticeRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

// Allocates columns by rows zero-initialised points into an empty table (columns and rows
// include the unused index 0). A failure frees what was made and leaves the table empty.
bool AllocNodeGrid(LatticeNode**& nodes, int columns, int rows);
// Frees each column block, then the table; the table becomes empty.
void FreeNodeGrid(LatticeNode**& nodes, int columns);

}  // namespace deform
