// The lattice overlay: grey lines joining each point to its right and lower neighbours, the
// triangle mode's diagonals, and the red markers on the points the last drag moved.

#include "EditorTestSupport.h"
#include "viewer/Resources.h"

namespace editortest {
namespace {

using namespace viewer;

const Rgb kGrey{128, 128, 128};
const Rgb kRed{255, 0, 0};

// Eight by two points over the 200 by 100 image: columns 17 pixels apart at x = 40, 57, ...,
// 159, rows at y = 20 and 79.
class Overlay : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    window->settings.cellsX = 8;
    window->settings.cellsY = 2;
    LoadPattern(200, 100);
    Settle();
  }
  Rgb At(int ix, int iy) const {
    const QPoint p = ClientOf(ix, iy);
    return Screen(p.x(), p.y());
  }
  int GreyInRow(int iy, int fromX, int toX) const {
    int count = 0;
    for (int x = fromX; x <= toX; ++x) count += At(x, iy) == kGrey;
    return count;
  }
};

TEST_F(Overlay, GreyLinesRunAlongTheRowsAndColumnsOfPoints) {
  for (int x = 40; x <= 159; ++x) {
    ASSERT_EQ(At(x, 20), kGrey) << x;
    ASSERT_EQ(At(x, 79), kGrey) << x;
  }
  for (int y = 20; y <= 79; ++y) {
    for (int column = 0; column < 8; ++column) ASSERT_EQ(At(40 + 17 * column, y), kGrey) << column << "," << y;
  }
  // Between the lines the picture shows.
  EXPECT_EQ(At(48, 50), PatternColour(48, 50));
  EXPECT_EQ(At(20, 10), PatternColour(20, 10));
  EXPECT_EQ(GreyInRow(50, 41, 56), 0);
}

TEST_F(Overlay, TriangleModeAddsOneDiagonalPerCellFromLowerLeftToUpperRight) {
  ClickToolButton(ID_TRIANGLE_MODE);
  Settle();
  EXPECT_EQ(GreyInRow(50, 41, 56), 1);
  // The diagonal rises from the lower-left corner (40, 79) to the upper-right one (57, 20).
  auto greyAt = [&](int iy) {
    for (int x = 41; x <= 56; ++x) {
      if (At(x, iy) == kGrey) return x;
    }
    return -1;
  };
  EXPECT_NEAR(greyAt(70), 42.6, 1.0);
  EXPECT_NEAR(greyAt(30), 54.1, 1.0);
  ClickToolButton(ID_QUAD_MODE);
  Settle();
  EXPECT_EQ(GreyInRow(50, 41, 56), 0);
}

TEST_F(EditorTest, MarkersShowExactlyThePointsTheDragMovedAndHideWithTheLattice) {
  LoadPattern(200, 100);
  const QPoint press = ClientOf(100, 50);
  RightDrag(press, press + QPoint(10, 0));
  Settle();
  int marked = 0;
  for (int i = 1; i <= 32; ++i) {
    for (int j = 1; j <= 32; ++j) {
      const deform::LatticeNode& n = Node(i, j);
      if (!n.moved) continue;
      ++marked;
      for (int dx = -1; dx <= 1; ++dx) {
        for (int dy = -1; dy <= 1; ++dy) ASSERT_EQ(Screen(n.screenX + dx, n.screenY + dy), kRed);
      }
    }
  }
  EXPECT_GT(marked, 4);
  EXPECT_FALSE(Node(1, 1).moved);
  EXPECT_NE(Screen(Node(1, 1).screenX, Node(1, 1).screenY), kRed);

  ClickToolButton(ID_SHOW_HIDE_LATTICE);
  Settle();
  const deform::LatticeNode& centre = Node(16, 16);
  ASSERT_TRUE(centre.moved);
  EXPECT_NE(Screen(centre.screenX, centre.screenY), kRed);
  EXPECT_NE(Screen(centre.screenX, centre.screenY), kGrey);

  ClickToolButton(ID_SHOW_HIDE_LATTICE);
  Command(ID_UNDO);
  Settle();
  for (int i = 1; i <= 32; ++i) {
    for (int j = 1; j <= 32; ++j) ASSERT_NE(Screen(Node(i, j).screenX, Node(i, j).screenY), kRed);
  }
}

TEST_F(EditorTest, TheOverlayStaysInsideTheVisibleImage) {
  LoadPattern(200, 100);
  Command(ID_ZOOM_IN);
  Command(ID_ZOOM_IN);
  Settle();
  // At zoom 3 the lattice reaches beyond the view; nothing grey is drawn over the toolbar's
  // side of the view's edge.
  const int top = window->viewArea.top;
  for (int x = 0; x < window->GetClientRect().right; ++x) ASSERT_NE(Screen(x, top - 1), kGrey) << x;
}

}  // namespace
}  // namespace editortest
