// The warp pass's preconditions, and which nodes the finalize pass counts as moved.

#include <cstdint>
#include <vector>

#include "EditorTestSupport.h"
#include "viewer/Resources.h"

namespace editortest {
namespace {

using namespace viewer;

class WarpPass : public EditorTest {
 protected:
  std::vector<uint8_t> ScreenBitmap() const {
    const platform::CDib* bitmap = window->displayImage.raster.bitmap.get();
    if (!bitmap) return {};
    return {bitmap->Bits(), bitmap->Bits() + bitmap->RowLength() * bitmap->Height()};
  }
};

struct Mode {
  bool triangle, finalize;
};
constexpr Mode kModes[] = {{false, false}, {true, false}, {false, true}, {true, true}};

TEST_F(WarpPass, WithoutALatticeRefusesAndDrawsNothing) {
  ASSERT_EQ(window->nodes, nullptr);
  for (const Mode mode : kModes) {
    EXPECT_FALSE(window->WarpPass(mode.triangle, mode.finalize)) << mode.triangle << mode.finalize;
    EXPECT_FALSE(window->displayImage.valid);
    EXPECT_FALSE(window->progressCtrl.IsVisible());
  }
}

// After a load the lattice exists but no right-button press has filled the undo picture yet:
// the pass refuses even with a node moved by hand, and leaves pictures, screen and lattice.
TEST_F(WarpPass, BeforeTheFirstPressFillsTheUndoPictureRefusesAndChangesNothing) {
  LoadPattern(200, 100);
  ASSERT_NE(window->nodes, nullptr);
  ASSERT_FALSE(window->undoImage.valid);
  editor::LatticeNode& node = Node(16, 16);
  node.x += 6.0;
  node.moved = true;
  const Snapshot shown(window->displayImage), source(window->sourceImage);
  const std::vector<uint8_t> screen = ScreenBitmap();
  ASSERT_FALSE(screen.empty());
  for (const Mode mode : kModes) {
    EXPECT_FALSE(window->WarpPass(mode.triangle, mode.finalize)) << mode.triangle << mode.finalize;
    EXPECT_TRUE(SamePicture(window->displayImage, shown.picture));
    EXPECT_TRUE(SamePicture(window->sourceImage, source.picture));
    EXPECT_EQ(ScreenBitmap(), screen);
    EXPECT_TRUE(node.moved);
    EXPECT_EQ(node.x, node.restX + 6.0);
    EXPECT_FALSE(window->finalizeCancelled);
  }
  // Once a press has filled it, the same lattice is mapped.
  const QPoint at = ClientOf(30, 20);
  RightPress(at);
  RightRelease(at);
  ASSERT_TRUE(window->undoImage.valid);
  EXPECT_TRUE(window->WarpPass(false, false));
  EXPECT_FALSE(SamePicture(window->displayImage, shown.picture));
  EXPECT_NE(ScreenBitmap(), screen);
}

// A node a little closer to rest than the threshold leaves its cells to the source; a little
// farther, they go through the kernel, which sharpens the pattern's edges even where a cell
// hardly moved. Along x and y, in both modes.
class FinalizeThreshold : public EditorTest, public ::testing::WithParamInterface<bool> {};

TEST_P(FinalizeThreshold, NodesWithinTwoHundredthsOfAPixelCountAsNotMoved) {
  struct Case {
    double dx, dy;
    bool mapped;
  };
  const Case cases[] = {{0.0199, 0.0, false}, {0.0, -0.0199, false}, {-0.0199, 0.0199, false},
                        {0.0201, 0.0, true},  {0.0, -0.0201, true},  {-0.0201, 0.0, true}};
  for (const Case& c : cases) {
    OpenWindow(400, 300);
    LoadPattern(200, 100);
    if (GetParam()) ClickToolButton(ID_TRIANGLE_MODE);
    const QPoint at = ClientOf(30, 20);
    RightPress(at);
    RightRelease(at);
    editor::LatticeNode& node = Node(16, 16);
    node.x = node.restX + c.dx;
    node.y = node.restY + c.dy;
    const Snapshot source(window->sourceImage);
    Command(ID_FINALIZE);
    ASSERT_TRUE(window->finalized) << c.dx << ", " << c.dy;
    EXPECT_EQ(!SamePicture(window->displayImage, source.picture), c.mapped) << c.dx << ", " << c.dy;
  }
}

INSTANTIATE_TEST_SUITE_P(QuadAndTriangle, FinalizeThreshold, ::testing::Bool());

}  // namespace
}  // namespace editortest
