// The pull: the weights a press gives the nodes, and where a pointer move puts them.

#include <gtest/gtest.h>

#include <cmath>

#include "deform/Lattice.h"
#include "deform/Pull.h"
#include "FlatLattice.h"

namespace {

using deform::CellMode;
using deform::CLattice;
using deform::CPull;
using deform::CPullSettings;
using deform::LatticeNode;
using deform::LatticeRect;

using deformtest::LayFlat;
constexpr LatticeRect kRect = deformtest::kFlatRect;

TEST(Pull, WeightsFallOffWithTheSquaredDistanceAndTheBorderStaysUnlessItMoves) {
  // Both ways, to see that border nodes weigh zero only when the border is fixed.
  for (const bool borderMovable : {false, true}) {
    CLattice nodes;
    LayFlat(nodes);
    CPull pull;
    const CPullSettings settings{.localness = 0.001, .localness2 = 0.25, .speed = 1.0, .borderMovable = borderMovable};
    pull.Begin(nodes, CellMode::quad, 203, 148, settings);
    nodes.ForEachNode([&](int i, int j, const LatticeNode& n) {
      // Distances are taken from the nodes' integer coordinates; for node (3, 2) at (200, 150)
      // that is (-3, 2), a weight of exp(-0.001 * 13 - 0.25).
      const double dx = int(n.x) - 203, dy = int(n.y) - 148;
      const double expected = !borderMovable && nodes.OnBorder(i, j) ? 0.0 : std::exp(-0.001 * (dx * dx + dy * dy) - 0.25);
      EXPECT_EQ(n.weight, expected) << i << "," << j << " border movable " << borderMovable;
      // Begin records each node's current position as its base.
      EXPECT_EQ(n.baseX, n.x);
      EXPECT_EQ(n.baseY, n.y);
    });
  }
}

TEST(Pull, DistancesAreMeasuredWhereTheCallerMapsTheNodes) {
  CLattice nodes;
  LayFlat(nodes);
  CPull pull;
  // A view at half size: a node's screen position is half its image position.
  pull.Begin(nodes, CellMode::quad, 100, 75, {.localness = 0.01}, [](int& x, int& y) {
    x /= 2;
    y /= 2;
  });
  // The expected weights carry no localness2 term, so its default adds nothing.
  EXPECT_EQ(nodes.Node(3, 2).weight, std::exp(-0.01 * (0 * 0 + 0 * 0)));  // (200, 150) shows at (100, 75)
  // Node (3, 3) at (200, 200) shows at (100, 100), 25 pixels below the press.
  EXPECT_EQ(nodes.Node(3, 3).weight, std::exp(-0.01 * (25 * 25)));
}

struct MoveCase {
  const char* name;
  double dx, dy;
  bool borderMovable;
  // Node (3, 3), the middle one, where the move leaves it.
  double x, y;
  // Whether the returned box is non-empty.
  bool anyMoved;
};

class PullMove : public testing::TestWithParam<MoveCase> {};

TEST_P(PullMove, MovesTheNodesByTheirWeightsInsideTheirBounds) {
  const MoveCase& c = GetParam();
  CLattice nodes;
  LayFlat(nodes);
  CPull pull;
  // Localness 0: every node that may move weighs exp(-localness2) = 1.
  const CPullSettings settings{.localness = 0.0, .speed = 2.0, .borderMovable = c.borderMovable};
  pull.Begin(nodes, CellMode::quad, 200, 200, settings);
  // In the small case (10, -5) doubled puts (3, 3) at (220, 190); 400 by 360 is the picture.
  const image::PixelBox moved = pull.Move(nodes, c.dx, c.dy, settings, 400, 360, kRect);
  EXPECT_DOUBLE_EQ(nodes.Node(3, 3).x, c.x);
  EXPECT_DOUBLE_EQ(nodes.Node(3, 3).y, c.y);
  // Under the threshold (3, 3) still moves by 0.08, yet the box is empty because nothing is
  // flagged.
  EXPECT_EQ(!moved.Empty(), c.anyMoved);
  // The box is that of the nodes flagged as moved.
  image::PixelBox flagged;
  nodes.ForEachNode([&](int, int, const LatticeNode& n) {
    // The flagged nodes' truncated positions, united, must give the returned box exactly.
    if (n.moved) flagged = flagged.Union({int(n.x), int(n.y), int(n.x), int(n.y)});
    // With a fixed border every node stays within the rectangle's columns; with a movable one,
    // within the picture.
    if (!c.borderMovable) {
      EXPECT_GE(n.x, kRect.left);
      EXPECT_LE(n.x, kRect.right);
    } else {
      EXPECT_GE(n.x, 0.0);
      EXPECT_LT(n.x, 400.0);
      EXPECT_LT(n.y, 360.0);
    }
  });
  EXPECT_EQ(moved.left, flagged.left);
  EXPECT_EQ(moved.right, flagged.right);
  EXPECT_EQ(moved.top, flagged.top);
  EXPECT_EQ(moved.bottom, flagged.bottom);
}

// Held by the rectangle, 400 pixels of travel stop at x = 300; held by the picture, at (399, 359),
// its last column and row; the lambda names each case after its name field.
INSTANTIATE_TEST_SUITE_P(
    Cases, PullMove,
    testing::Values(MoveCase{"small", 10.0, -5.0, false, 220.0, 190.0, true},
                    MoveCase{"underTheThreshold", 0.04, 0.0, false, 200.08, 200.0, false},
                    MoveCase{"heldByTheRectangle", 200.0, 0.0, false, 300.0, 200.0, true},
                    MoveCase{"heldByThePicture", 200.0, 200.0, true, 399.0, 359.0, true}),
    [](const testing::TestParamInfo<MoveCase>& info) { return std::string(info.param.name); });

TEST(Pull, AFollowedPressPointMovesWithThePointer) {
  CLattice nodes;
  LayFlat(nodes);
  CPull pull;
  const CPullSettings settings{.localness = 0.0004, .speed = 1.0, .followPointer = true};
  pull.Begin(nodes, CellMode::quad, 180, 170, settings);
  // A gain above 1 makes up for the pressed point's share of the move being less than the whole.
  EXPECT_GT(pull.FollowGain(), 1.0) << "the pressed point gets less than the whole move";
  pull.Move(nodes, 12.0, -8.0, settings, 400, 400, kRect);
  // Where the bilinear map of the cell under the press put the pressed point.
  const LatticeNode &tl = nodes.Node(2, 2), &tr = nodes.Node(3, 2), &bl = nodes.Node(2, 3), &br = nodes.Node(3, 3);
  // The press (180, 170) lies in the cell with top left (150, 150) and side 50, so u = 0.6 and v =
  // 0.4.
  const double u = (180.0 - 150.0) / 50.0, v = (170.0 - 150.0) / 50.0;
  const double x = (1 - u) * (1 - v) * tl.x + u * (1 - v) * tr.x + (1 - u) * v * bl.x + u * v * br.x;
  const double y = (1 - u) * (1 - v) * tl.y + u * (1 - v) * tr.y + (1 - u) * v * bl.y + u * v * br.y;
  // The pressed point lands exactly at the press plus the move: (180 + 12, 170 - 8).
  EXPECT_NEAR(x, 192.0, 1e-9);
  EXPECT_NEAR(y, 162.0, 1e-9);
}

}  // namespace
