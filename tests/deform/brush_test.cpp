// The brushes of the drag: where one press, move and release of each puts the nodes, pinned
// nodes staying put, and the mirrored drag giving a symmetric lattice mirrored displacements.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "deform/Brush.h"
#include "deform/Lattice.h"
#include "deform/Marks.h"
#include "deform/Pull.h"
#include "deform/Session.h"
#include "FlatLattice.h"

namespace {

using deform::BrushMode;
using deform::CellMode;
using deform::CLattice;
using deform::CPull;
using deform::CPullSettings;
using deform::LatticeNode;
using deform::LatticeRect;

constexpr int kWidth = 400, kHeight = 360;
constexpr LatticeRect kRect = deformtest::kFlatRect;

// A 5 by 5 lattice over (100, 100) .. (300, 300), 50 pixels apart at rest, wrinkled inside so
// that relax and restore have something to do.
void LayWrinkled(CLattice& nodes) {
  deformtest::LayFlat(nodes);
  if (::testing::Test::HasFatalFailure()) return;
  auto shift = [&nodes](int i, int j, double dx, double dy) {
    nodes.Node(i, j).x += dx;
    nodes.Node(i, j).y += dy;
  };
  shift(3, 3, 7, -5);
  shift(4, 3, -3, 4);
  shift(3, 2, 2, 6);
  shift(2, 4, -6, 3);
  shift(4, 4, 5, 5);
}

struct Node {
  double x, y;
};

// The press and the travel of every case.
constexpr int kPressX = 210, kPressY = 190;
constexpr double kDx = 40.0, kDy = -30.0;  // 50 pixels of travel
constexpr double kLocalness = 0.0002;

double Weight(double x, double y) {
  const double dx = int(x) - kPressX, dy = int(y) - kPressY;
  return std::exp(-kLocalness * (dx * dx + dy * dy));
}

// Where the brush puts a node of base b, the formulas as the brushes' description states them.
Node Expected(BrushMode mode, const CLattice& nodes, int i, int j) {
  const LatticeNode& n = nodes.Node(i, j);
  const double x = n.baseX, y = n.baseY;
  const double w = Weight(x, y), t = std::hypot(kDx, kDy);
  switch (mode) {
    case BrushMode::pull: return {x + kDx * w, y + kDy * w};
    case BrushMode::twirl: {
      const double a = deform::kTwirlRadiansPerPixel * w * kDx;
      const double ox = x - kPressX, oy = y - kPressY;
      return {kPressX + std::cos(a) * ox - std::sin(a) * oy, kPressY + std::sin(a) * ox + std::cos(a) * oy};
    }
    case BrushMode::pinch: {
      const double f = std::min(deform::kPinchPerPixel * w * t, deform::kMostPinch);
      return {x + f * (kPressX - x), y + f * (kPressY - y)};
    }
    case BrushMode::bloat: {
      const double f = std::min(deform::kBloatPerPixel * w * t, deform::kMostBloat);
      return {x - f * (kPressX - x), y - f * (kPressY - y)};
    }
    case BrushMode::relax: {
      const double f = std::min(deform::kRelaxPerPixel * w * t, 1.0);
      const double mx = (nodes.Node(i - 1, j).baseX + nodes.Node(i + 1, j).baseX + nodes.Node(i, j - 1).baseX +
                         nodes.Node(i, j + 1).baseX) / 4.0;
      const double my = (nodes.Node(i - 1, j).baseY + nodes.Node(i + 1, j).baseY + nodes.Node(i, j - 1).baseY +
                         nodes.Node(i, j + 1).baseY) / 4.0;
      return {x + f * (mx - x), y + f * (my - y)};
    }
    case BrushMode::restore: {
      const double f = std::min(deform::kRestorePerPixel * w * t, 1.0);
      return {x + f * (n.restX - x), y + f * (n.restY - y)};
    }
  }
  return {x, y};
}

class Brush : public testing::TestWithParam<BrushMode> {};

TEST_P(Brush, MovesTheNodesAsItsFormulaSaysAndNeverAPinnedOne) {
  const BrushMode mode = GetParam();
  CLattice nodes;
  LayWrinkled(nodes);
  deform::TogglePin(nodes, 2, 3);
  const Node pinned{nodes.Node(2, 3).x, nodes.Node(2, 3).y};
  CPull pull;
  const CPullSettings settings{.localness = kLocalness, .speed = 1.0, .mode = mode};
  pull.Begin(nodes, CellMode::quad, kPressX, kPressY, settings);
  const image::PixelBox moved = pull.Move(nodes, kDx, kDy, settings, kWidth, kHeight, kRect);
  EXPECT_FALSE(moved.Empty());
  for (const auto& [i, j] : {std::pair{3, 3}, {4, 3}, {3, 2}, {2, 4}, {4, 4}, {2, 2}}) {
    const Node expected = Expected(mode, nodes, i, j);
    EXPECT_NEAR(nodes.Node(i, j).x, expected.x, 1e-9) << deform::BrushName(mode) << " node " << i << "," << j;
    EXPECT_NEAR(nodes.Node(i, j).y, expected.y, 1e-9) << deform::BrushName(mode) << " node " << i << "," << j;
  }
  // The pinned node weighs nothing and stays; its neighbours keep their own weights.
  EXPECT_EQ(nodes.Node(2, 3).x, pinned.x);
  EXPECT_EQ(nodes.Node(2, 3).y, pinned.y);
  EXPECT_EQ(nodes.Node(2, 3).weight, 0.0);
  EXPECT_FALSE(nodes.Node(2, 3).moved);
  EXPECT_EQ(nodes.Node(3, 3).weight, Weight(nodes.Node(3, 3).baseX, nodes.Node(3, 3).baseY));
  // The border stays where a fixed border is.
  nodes.ForEachNode([&](int i, int j, const LatticeNode& n) {
    if (!nodes.OnBorder(i, j)) return;
    EXPECT_EQ(n.x, n.baseX) << i << "," << j;
    EXPECT_EQ(n.y, n.baseY) << i << "," << j;
  });
}

TEST_P(Brush, APinnedNodeStaysUnderAnyDragAndWithTheMirror) {
  const BrushMode mode = GetParam();
  for (const bool mirror : {false, true}) {
    CLattice nodes;
    LayWrinkled(nodes);
    deform::TogglePin(nodes, 3, 3);  // right under the press
    deform::TogglePin(nodes, 1, 1);  // on the border, which here may move
    const CPullSettings settings{.localness = 0.0005, .speed = 3.0, .borderMovable = true, .mode = mode,
                                 .mirror = mirror, .mirrorAxis = 100.0};
    CPull pull;
    pull.Begin(nodes, CellMode::quad, 207, 195, settings);
    for (const double travel : {5.0, 80.0, 900.0}) {
      pull.Move(nodes, travel, -travel / 2, settings, kWidth, kHeight, kRect);
      EXPECT_EQ(nodes.Node(3, 3).x, 207.0) << deform::BrushName(mode) << " mirror " << mirror;
      EXPECT_EQ(nodes.Node(3, 3).y, 195.0);
      EXPECT_EQ(nodes.Node(1, 1).x, 100.0);
      EXPECT_EQ(nodes.Node(1, 1).y, 100.0);
      EXPECT_FALSE(nodes.Node(3, 3).moved);
    }
    // Its neighbour under the same drag does move.
    EXPECT_NE(nodes.Node(4, 3).x, nodes.Node(4, 3).baseX) << deform::BrushName(mode);
  }
}

INSTANTIATE_TEST_SUITE_P(EveryMode, Brush,
                         testing::Values(BrushMode::pull, BrushMode::twirl, BrushMode::pinch, BrushMode::bloat,
                                         BrushMode::relax, BrushMode::restore),
                         [](const testing::TestParamInfo<BrushMode>& info) { return deform::BrushName(info.param); });

TEST(BrushName, NamesEveryModeAsTheMenuShowsIt) {
  EXPECT_STREQ(deform::BrushName(BrushMode::pull), "Pull");
  EXPECT_STREQ(deform::BrushName(BrushMode::twirl), "Twirl");
  EXPECT_STREQ(deform::BrushName(BrushMode::pinch), "Pinch");
  EXPECT_STREQ(deform::BrushName(BrushMode::bloat), "Bloat");
  EXPECT_STREQ(deform::BrushName(BrushMode::relax), "Relax");
  EXPECT_STREQ(deform::BrushName(BrushMode::restore), "Restore");
}

// One node right of the press and one below, unwrinkled, under a drag of the given travel.
struct Around {
  LatticeNode right, below;
};
Around DragAround(BrushMode mode, double dx, double dy) {
  CLattice nodes;
  EXPECT_TRUE(nodes.Allocate(5, 5));
  nodes.ForEachNode([](int i, int j, LatticeNode& n) {
    n.restX = n.x = 100.0 + 50.0 * (i - 1);
    n.restY = n.y = 100.0 + 50.0 * (j - 1);
  });
  CPull pull;
  const CPullSettings settings{.localness = kLocalness, .mode = mode};
  pull.Begin(nodes, CellMode::quad, 200, 200, settings);
  pull.Move(nodes, dx, dy, settings, kWidth, kHeight, kRect);
  return {nodes.Node(4, 3), nodes.Node(3, 4)};
}

TEST(Twirl, ADragToTheRightTurnsClockwiseOnTheScreenAndToTheLeftCounterClockwise) {
  // y grows downward: clockwise takes the point right of the centre down and the one below it left.
  const Around right = DragAround(BrushMode::twirl, 60.0, 0.0);
  EXPECT_GT(right.right.y, 200.0);
  EXPECT_LT(right.below.x, 200.0);
  const Around left = DragAround(BrushMode::twirl, -60.0, 0.0);
  EXPECT_LT(left.right.y, 200.0);
  EXPECT_GT(left.below.x, 200.0);
  // Only the horizontal travel turns.
  const Around down = DragAround(BrushMode::twirl, 0.0, 60.0);
  EXPECT_EQ(down.right.x, 250.0);
  EXPECT_EQ(down.right.y, 200.0);
}

TEST(Pinch, ANodeNeverReachesThePressHoweverLongTheDrag) {
  for (const double travel : {100.0, 1000.0, 1e6}) {
    const Around pinched = DragAround(BrushMode::pinch, travel, travel);
    EXPECT_GT(pinched.right.x, 200.0) << travel;  // still on its own side
    EXPECT_GE(pinched.right.x, 200.0 + 50.0 * (1.0 - deform::kMostPinch) - 1e-9) << travel;
    EXPECT_EQ(pinched.right.y, 200.0);
    const Around bloated = DragAround(BrushMode::bloat, travel, travel);
    EXPECT_GT(bloated.right.x, 250.0) << travel;
    EXPECT_LE(bloated.right.x, 200.0 + 50.0 * (1.0 + deform::kMostBloat) + 1e-9) << travel;
  }
}

// A 7 by 5 lattice over (100, 100) .. (400, 300), symmetric about x = 250, wrinkled
// symmetrically on a grid of quarter pixels.
void LaySymmetric(CLattice& nodes) {
  ASSERT_TRUE(nodes.Allocate(7, 5));
  nodes.ForEachNode([](int i, int j, LatticeNode& n) {
    n.restX = n.x = 100.0 + 50.0 * (i - 1);
    n.restY = n.y = 100.0 + 50.0 * (j - 1);
  });
  const struct {
    int i, j;
    double dx, dy;
  } wrinkles[] = {{2, 2, -1.5, 3.25}, {3, 3, 6.75, -4.5}, {2, 4, 2.25, 1.0}, {3, 2, -3.0, -2.75}, {4, 3, 0.0, 5.5}};
  for (const auto& w : wrinkles) {
    nodes.Node(w.i, w.j).x += w.dx;
    nodes.Node(w.i, w.j).y += w.dy;
    if (w.i == 4) continue;  // on the axis
    nodes.Node(8 - w.i, w.j).x -= w.dx;
    nodes.Node(8 - w.i, w.j).y += w.dy;
  }
}

class Mirror : public testing::TestWithParam<BrushMode> {};

TEST_P(Mirror, ASymmetricLatticeGetsMirroredDisplacementsToTheLastBit) {
  const BrushMode mode = GetParam();
  CLattice nodes;
  LaySymmetric(nodes);
  const LatticeRect rect{100, 100, 400, 300};
  ASSERT_EQ(nodes.MirrorAxis(rect), 250.0);
  const CPullSettings settings{.localness = 0.0003, .speed = 1.0, .mode = mode, .mirror = true,
                               .mirrorAxis = nodes.MirrorAxis(rect)};
  CPull pull;
  // Two strokes, the second from where the first left the lattice.
  const struct {
    int x, y;
    double dx, dy;
  } strokes[] = {{163, 181, 37.0, -23.0}, {221, 240, -55.0, 41.0}};
  for (const auto& s : strokes) {
    pull.Begin(nodes, CellMode::quad, s.x, s.y, settings);
    pull.Move(nodes, s.dx, s.dy, settings, 500, 400, rect);
    bool anyMoved = false;
    nodes.ForEachNode([&](int i, int j, const LatticeNode& n) {
      const LatticeNode& m = nodes.Node(8 - i, j);
      EXPECT_EQ(n.x - n.baseX, -(m.x - m.baseX)) << deform::BrushName(mode) << " node " << i << "," << j;
      EXPECT_EQ(n.y - n.baseY, m.y - m.baseY) << deform::BrushName(mode) << " node " << i << "," << j;
      EXPECT_EQ(n.x, 500.0 - m.x) << deform::BrushName(mode) << " node " << i << "," << j;
      EXPECT_EQ(n.y, m.y);
      anyMoved = anyMoved || n.moved;
    });
    EXPECT_TRUE(anyMoved) << deform::BrushName(mode);
  }
}

TEST_P(Mirror, ActsAtTheMirroredPressWithTheHorizontalPartMirrored) {
  const BrushMode mode = GetParam();
  // Far from the axis the two presses hardly reach each other's nodes: the drag on the right
  // of the axis is the plain one mirrored.
  CLattice plain, mirrored;
  LaySymmetric(plain);
  LaySymmetric(mirrored);
  const LatticeRect rect{100, 100, 400, 300};
  CPullSettings settings{.localness = 0.0005, .speed = 1.0, .mode = mode};
  CPull pull;
  pull.Begin(plain, CellMode::quad, 150, 150, settings);
  pull.Move(plain, 20.0, 15.0, settings, 500, 400, rect);
  settings.mirror = true;
  settings.mirrorAxis = 250.0;
  pull.Begin(mirrored, CellMode::quad, 150, 150, settings);
  pull.Move(mirrored, 20.0, 15.0, settings, 500, 400, rect);
  for (const auto& [i, j] : {std::pair{2, 2}, {3, 2}, {3, 3}}) {
    const LatticeNode& p = plain.Node(i, j);
    const LatticeNode& m = mirrored.Node(8 - i, j);
    ASSERT_GT(std::fabs(p.x - p.baseX) + std::fabs(p.y - p.baseY), 0.05) << deform::BrushName(mode);
    EXPECT_NEAR(m.x - m.baseX, -(p.x - p.baseX), 1e-3) << deform::BrushName(mode) << " node " << i << "," << j;
    EXPECT_NEAR(m.y - m.baseY, p.y - p.baseY, 1e-3) << deform::BrushName(mode) << " node " << i << "," << j;
    // The left side moves as without the mirror, but for the mirrored press's far tail.
    EXPECT_NEAR(mirrored.Node(i, j).x, p.x, 1e-3);
    EXPECT_NEAR(mirrored.Node(i, j).y, p.y, 1e-3);
  }
}

INSTANTIATE_TEST_SUITE_P(EveryMode, Mirror,
                         testing::Values(BrushMode::pull, BrushMode::twirl, BrushMode::pinch, BrushMode::bloat,
                                         BrushMode::relax, BrushMode::restore),
                         [](const testing::TestParamInfo<BrushMode>& info) { return deform::BrushName(info.param); });

TEST(MirrorAxis, IsTheMiddleOfTheRectangleUntilAColumnSetsIt) {
  CLattice nodes;
  LaySymmetric(nodes);
  EXPECT_FALSE(nodes.MirrorAxisSet());
  EXPECT_EQ(nodes.MirrorAxis({100, 100, 401, 300}), 250.5);
  EXPECT_TRUE(nodes.SetMirrorColumn(2));
  EXPECT_TRUE(nodes.MirrorAxisSet());
  EXPECT_EQ(nodes.MirrorAxis({100, 100, 401, 300}), 150.0);
  EXPECT_FALSE(nodes.SetMirrorColumn(0));
  EXPECT_FALSE(nodes.SetMirrorColumn(8));
  EXPECT_EQ(nodes.MirrorAxis({}), 150.0);
  // A new lattice starts with the default axis.
  ASSERT_TRUE(nodes.Allocate(3, 3));
  EXPECT_FALSE(nodes.MirrorAxisSet());
}

// The session drives every brush as it drives the pull: the live pass maps the cells the brush
// moved in every cell mode, and Undo's picture is the one before.
TEST(BrushSession, EveryBrushIsShownLiveInEveryCellMode) {
  constexpr int width = 100, height = 80;
  for (const CellMode cellMode : {CellMode::quad, CellMode::triangle, CellMode::smooth}) {
    for (const BrushMode mode : {BrushMode::twirl, BrushMode::pinch, BrushMode::bloat, BrushMode::relax,
                                 BrushMode::restore}) {
      image::CImageRecord preview(true, width, height);
      for (int x = 0; x < width; ++x) {
        for (int y = 0; y < height; ++y) {
          preview.red.data[x][y] = preview.green.data[x][y] = preview.blue.data[x][y] =
              float(std::floor(128.0 + 100.0 * std::sin(0.37 * x + 0.21 * y)));
        }
      }
      deform::CSession session(preview);
      image::CopyRecord(session.committed, preview);
      ASSERT_TRUE(session.nodes.Allocate(4, 4));
      session.nodes.ForEachNode([](int i, int j, LatticeNode& n) {
        n.restX = n.x = 10.0 + 25.0 * (i - 1);
        n.restY = n.y = 10.0 + 20.0 * (j - 1);
      });
      // Relax and restore need a wrinkle to smooth.
      session.nodes.Node(2, 2).x += 6.0;
      session.nodes.Node(2, 2).y -= 4.0;
      const deform::LatticeRect rect{10, 10, 85, 70};
      const CPullSettings settings{.localness = 0.002, .speed = 1.0, .mode = mode};
      session.BeginPull(cellMode, 40, 32, settings, {}, {9, 9, 86, 71});
      ASSERT_TRUE(session.MovePull(60.0, 10.0, settings, rect)) << deform::BrushName(mode);
      image::PixelBox corners;
      ASSERT_TRUE(session.LivePass(cellMode, corners));
      EXPECT_FALSE(corners.Empty()) << deform::BrushName(mode);
      image::CImageRecord before(true, width, height);
      ASSERT_TRUE(session.ComposeUndoPicture(before));
      int changed = 0;
      for (int x = 0; x < width; ++x) {
        for (int y = 0; y < height; ++y) changed += preview.red.data[x][y] != before.red.data[x][y];
      }
      EXPECT_GT(changed, 0) << deform::BrushName(mode) << " in cell mode " << int(cellMode);
    }
  }
}

}  // namespace
