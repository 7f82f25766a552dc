// The warp pass's preconditions, and which nodes the finalize pass counts as moved.

#include <chrono>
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
  deform::CellMode cells;
  bool finalize;
};
constexpr Mode kModes[] = {{deform::CellMode::quad, false},     {deform::CellMode::triangle, false},
                           {deform::CellMode::smooth, false},   {deform::CellMode::quad, true},
                           {deform::CellMode::triangle, true},  {deform::CellMode::smooth, true}};

TEST_F(WarpPass, WithoutALatticeRefusesAndDrawsNothing) {
  ASSERT_FALSE(window->nodes);
  for (const Mode mode : kModes) {
    EXPECT_FALSE(window->WarpPass(mode.cells, mode.finalize)) << deform::CellModeName(mode.cells) << mode.finalize;
    EXPECT_FALSE(window->displayImage.valid);
    EXPECT_FALSE(window->progressCtrl.IsVisible());
  }
}

// After a load the lattice exists but no right-button press has filled the undo picture yet:
// the pass refuses even with a node moved by hand, and leaves pictures, screen and lattice.
TEST_F(WarpPass, BeforeTheFirstPressFillsTheUndoPictureRefusesAndChangesNothing) {
  LoadPattern(200, 100);
  ASSERT_TRUE(window->nodes);
  ASSERT_FALSE(window->undoImage.valid);
  deform::LatticeNode& node = Node(16, 16);
  node.x += 6.0;
  node.moved = true;
  const Snapshot shown(window->displayImage), source(window->sourceImage);
  const std::vector<uint8_t> screen = ScreenBitmap();
  ASSERT_FALSE(screen.empty());
  for (const Mode mode : kModes) {
    EXPECT_FALSE(window->WarpPass(mode.cells, mode.finalize)) << deform::CellModeName(mode.cells) << mode.finalize;
    EXPECT_TRUE(SamePicture(window->displayImage, shown.picture));
    EXPECT_TRUE(SamePicture(window->sourceImage, source.picture));
    EXPECT_EQ(ScreenBitmap(), screen);
    EXPECT_TRUE(node.moved);
    EXPECT_EQ(node.x, node.restX + 6.0);
    EXPECT_FALSE(window->FinalizeCancelled());
  }
  // Once a press has filled it, the same lattice is mapped.
  const QPoint at = ClientOf(30, 20);
  RightPress(at);
  RightRelease(at);
  ASSERT_TRUE(window->undoImage.valid);
  EXPECT_TRUE(window->WarpPass(deform::CellMode::quad, false));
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
    deform::LatticeNode& node = Node(16, 16);
    node.x = node.restX + c.dx;
    node.y = node.restY + c.dy;
    const Snapshot source(window->sourceImage);
    Command(ID_FINALIZE);
    ASSERT_TRUE(window->finalized) << c.dx << ", " << c.dy;
    EXPECT_EQ(!SamePicture(window->displayImage, source.picture), c.mapped) << c.dx << ", " << c.dy;
  }
}

INSTANTIATE_TEST_SUITE_P(QuadAndTriangle, FinalizeThreshold, ::testing::Bool());


// A message that starts waiting while a finalize runs is handled within one dispatch interval,
// in both modes, and the finalized picture is the one an undisturbed pass gives. The engine's
// clock is a stand-in that advances by a fixed step at every reading.
class FinalizeDispatch : public EditorTest, public ::testing::WithParamInterface<bool> {
 protected:
  using Clock = std::chrono::steady_clock;
  void DeformAndFinalize(std::chrono::milliseconds step) {
    OpenWindow(400, 300);
    LoadPattern(600, 400);
    if (GetParam()) ClickToolButton(ID_TRIANGLE_MODE);
    const QPoint press = ClientOf(300, 200);
    RightDrag(press, press + QPoint(12, -7));
    now = Clock::time_point{} + std::chrono::hours(1);
    start = now;
    window->engine.dispatchClock = [this, step] { return now += step; };
    Command(ID_FINALIZE);
    window->engine.dispatchClock = Clock::now;
    ASSERT_TRUE(window->finalized);
  }
  Clock::time_point now, start;
};

TEST_P(FinalizeDispatch, AWaitingMessageIsHandledWithinOneSliceAndChangesNothing) {
  using namespace std::chrono_literals;
  DeformAndFinalize(0ms);
  const Snapshot undisturbed(window->displayImage);

  // The message starts waiting 5 ms into the pass and is handled at the first dispatch after.
  Clock::time_point handled{};
  services.onPump = [&] {
    if (handled == Clock::time_point{} && now - start >= 5ms) handled = now;
  };
  DeformAndFinalize(2ms);
  services.onPump = nullptr;
  ASSERT_GE(now - start, 5ms + 2 * window->engine.dispatchInterval) << "the pass ends too early to tell";
  ASSERT_NE(handled, Clock::time_point{});
  EXPECT_LE(handled - (start + 5ms), window->engine.dispatchInterval);
  EXPECT_TRUE(SamePicture(window->displayImage, undisturbed.picture));
}

INSTANTIATE_TEST_SUITE_P(QuadAndTriangle, FinalizeDispatch, ::testing::Bool());

}  // namespace
}  // namespace editortest
